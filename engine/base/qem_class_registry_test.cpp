/*
 * Checks that the base class can be made without registration, and that another class can be made
 * by name only once it is registered.
 */
#include "engine/base/qem_class_registry.h"

#include <gtest/gtest.h>

#include "engine/base/qem_base.h"

namespace {

class TestObject : public QemBase {
public:
    QString GetRuntimeClass() const override { return QStringLiteral("TestObject"); }
};

TEST(QemClassRegistry, CreatesObjectsByClassName)
{
    auto base = QemClassRegistry::Create(QStringLiteral("QemBase"));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetRuntimeClass(), QStringLiteral("QemBase"));
    EXPECT_EQ(QemClassRegistry::Schema(QStringLiteral("QemBase")), 0xFFFFu);

    EXPECT_EQ(QemClassRegistry::Create(QStringLiteral("TestObject")), nullptr);
    // A local static is constructed when control reaches it, so the lookup just above still finds
    // nothing.
    static QemClassRegistration registration(QStringLiteral("TestObject"), 2,
                                             [] { return std::make_unique<TestObject>(); });
    auto object = QemClassRegistry::Create(QStringLiteral("TestObject"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRuntimeClass(), QStringLiteral("TestObject"));
    EXPECT_EQ(QemClassRegistry::Schema(QStringLiteral("TestObject")), 2u);
    // Names are compared exactly, with case: "testobject" is not "TestObject".
    EXPECT_FALSE(QemClassRegistry::IsRegistered(QStringLiteral("testobject")));
}

}  // namespace
