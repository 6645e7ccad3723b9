// A layer list of the oldest slot form holding layers of version 4, from
// the older layers' independent encoder (engine/layer/testdata/
// make_old_layers.py): every layer is read whole, one after another.

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/web/qem_waline.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_file.h"

// Generates a layer list with the external encoder, loads it through QemWaLine::ReadBinary from
// memory, and checks the manager's values and both entries.
TEST(WaLineOlderLayers, LayerListOfVersionFourLayersReadsWhole)
{
    QTemporaryDir dir;
    // Needs python3 to be found; the script writes its files into the temporary directory.
    ASSERT_EQ(KivTesting::ExecuteJudge(
                  QStringLiteral("python3"),
                  {QStringLiteral(KIV_TESTDATA "/../../layer/testdata/make_old_layers.py"), dir.path()}),
              0);
    QFile f(dir.filePath(QStringLiteral("list_v4.bin")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ZuMemFile file;
    file.Write(bytes.constData(), unsigned(bytes.size()));
    file.SeekToBegin();
    QemWaLine line;
    // Starts at -1 so that the 0 expected below proves the reader set it.
    int code = -1;
    ASSERT_EQ(line.ReadBinary(&file, &code, nullptr), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(line.GetFormatVersion(), 400);
    EXPECT_EQ(line.GetCacheCapacity(), 9);
    const QemWvecSlot& slot = *line.GetSlot(0);
    ASSERT_EQ(slot.GetLayerCount(), 2) << "the list goes on after each older layer";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(slot.GetEntryTitle(slot.GetLayerInfo(i)), QStringLiteral("旧レイヤー4")) << i;
        EXPECT_EQ(slot.GetLayerInfo(i)->Count[1], 2) << i;
        // The first entry has status 1 and the second 0, which shows that each got the value of
        // its own list record.
        EXPECT_EQ(slot.GetLayerInfo(i)->Status, 1 - i);
        EXPECT_EQ(slot.GetEntryPath(i), i ? QStringLiteral("old\\b.nav") : QStringLiteral("old\\a.nav"));
    }
}
