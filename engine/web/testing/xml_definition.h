// A web service client's definition as the project file holds it: written
// to bytes, and read back from inside a file with bytes before and after.

#pragma once

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <gtest/gtest.h>

namespace web_testing {

template <class Client>
QByteArray Written(const Client& client)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(client.WriteXml(&buffer), 1);
    return buffer.data();
}

template <class Client>
int Read(Client& client, const QByteArray& bytes)
{
    QByteArray file = "HEAD" + bytes + "TAIL";
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(4);
    return client.ReadXml(&buffer, bytes.size());
}

}  // namespace web_testing
