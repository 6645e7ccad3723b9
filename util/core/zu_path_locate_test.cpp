#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "util/core/zu_native_path.h"
#include "util/core/zu_path.h"

namespace {

// Drive C: rooted in a fresh folder holding the given files.
class Relocation : public ::testing::Test {
protected:
    void SetUp() override { NativePath::SetDriveRoot(u'C', dir.path()); }
    void TearDown() override { NativePath::SetDriveRoot(u'C', {}); }
    void Touch(const QString& stored)
    {
        const QString native = dir.path() + QString(stored).mid(2).replace(u'\\', u'/');
        QDir().mkpath(QFileInfo(native).path());
        QFile f(native);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(Relocation, AbsoluteReferenceCandidatesInOrder)
{
    const QString name = u"D:\\old\\maps\\x.png"_qs;
    const QString base = u"C:\\proj\\a.qem"_qs;
    struct Case {
        std::vector<QString> present;
        QString expected;
    } cases[] = {
        // fourth group: a = \proj, p = \maps
        {{u"C:\\proj\\maps\\x.png"_qs}, u"C:\\proj\\maps\\x.png"_qs},
        // re-rooted under the base (A1) wins over the partial match
        {{u"C:\\proj\\maps\\x.png"_qs, u"C:\\proj\\old\\maps\\x.png"_qs}, u"C:\\proj\\old\\maps\\x.png"_qs},
        // the file directly in the base folder (C1)
        {{u"C:\\proj\\x.png"_qs}, u"C:\\proj\\x.png"_qs},
        // the reference's own folders on the base drive (B1)
        {{u"C:\\old\\maps\\x.png"_qs, u"C:\\proj\\x.png"_qs}, u"C:\\old\\maps\\x.png"_qs},
    };
    for (const Case& c : cases) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        for (const QString& p : c.present) Touch(p);
        EXPECT_EQ(ZuPath::LocateFile(name, base), c.expected) << c.expected.toStdString();
    }
    // Empty folder names between separators are no folders: the partial
    // match finds the same file as for the plain reference.
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    Touch(u"C:\\proj\\maps\\x.png"_qs);
    EXPECT_EQ(ZuPath::LocateFile(u"D:\\old\\\\\\maps\\\\x.png"_qs, u"C:\\proj\\\\a.qem"_qs),
              u"C:\\proj\\maps\\x.png"_qs);
    // So are "." folders.
    EXPECT_EQ(ZuPath::LocateFile(u"D:\\old\\.\\maps\\.\\x.png"_qs, u"C:\\proj\\.\\a.qem"_qs),
              u"C:\\proj\\maps\\x.png"_qs);
    // A damaged reference deeper than any data folder is not matched in
    // part: the runs of its folders against the base's would be millions.
    {
        QString deep = u"D:"_qs;
        for (int i = 0; i < 40; ++i) deep += u"\\d"_qs + QString::number(i);
        std::set<QString> tried;
        QString result;
        EXPECT_EQ(ZuPath::SearchRelocated(deep + u"\\x.png"_qs, base, result, tried), 0);
        EXPECT_LT(tried.size(), 100u);
    }
    // Found nowhere: the reference as it was passed.
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    std::set<QString> tried;
    QString result;
    EXPECT_EQ(ZuPath::SearchRelocated(u"\"D:\\old\\maps\\x.png\""_qs, base, result, tried), 0);
    EXPECT_EQ(result, u"\"D:\\old\\maps\\x.png\""_qs);
    EXPECT_FALSE(tried.empty());
}

TEST_F(Relocation, ExistingAbsoluteReferenceIsTakenAsItStands)
{
    Touch(u"C:\\data\\x.png"_qs);
    std::set<QString> tried;
    QString result;
    EXPECT_EQ(ZuPath::SearchRelocated(u"C:\\data\\sub\\..\\x.png"_qs, u"C:\\proj\\a.qem"_qs, result, tried),
              1);
    EXPECT_EQ(result, u"C:\\data\\x.png"_qs);
    EXPECT_TRUE(tried.empty());
}

TEST_F(Relocation, RelativeReferences)
{
    Touch(u"C:\\proj\\img\\x.png"_qs);
    QDir().mkpath(dir.path() + u"/proj/sub"_qs);
    EXPECT_EQ(ZuPath::LocateFile(u"..\\img\\x.png"_qs, u"C:\\proj\\sub\\a.qem"_qs),
              u"C:\\proj\\sub\\..\\img\\x.png"_qs);
    // Quotes around a reference are dropped before the search.
    EXPECT_EQ(ZuPath::LocateFile(u"\"img\\x.png\""_qs, u"C:\\proj\\a.qem"_qs), u"C:\\proj\\img\\x.png"_qs);

    // Found nowhere: the base folder joined with the name, ".." folded.
    std::set<QString> tried;
    QString result;
    EXPECT_EQ(ZuPath::SearchRelocated(u"..\\none\\y.png"_qs, u"C:\\proj\\sub\\a.qem"_qs, result, tried), 0);
    EXPECT_EQ(result, u"C:\\proj\\none\\y.png"_qs);

    // Without a base: the reference without its quotes, no success.
    tried.clear();
    EXPECT_EQ(ZuPath::SearchRelocated(u"\"img\\x.png\""_qs, u""_qs, result, tried), 0);
    EXPECT_EQ(result, u"img\\x.png"_qs);
    EXPECT_EQ(ZuPath::LocateFile(u"\""_qs, u""_qs), u""_qs);
}

TEST_F(Relocation, NativeBaseFindsWindowsReference)
{
    // A project moved to Linux still names its files as on Windows.
    Touch(u"C:\\home\\proj\\maps\\x.png"_qs);
    const QString base = dir.path() + u"/home/proj/a.qem"_qs;
    EXPECT_EQ(QDir::cleanPath(ZuPath::LocateFile(u"D:\\old\\maps\\x.png"_qs, base).replace(u'\\', u'/')),
              dir.path() + u"/home/proj/maps/x.png"_qs);
}
