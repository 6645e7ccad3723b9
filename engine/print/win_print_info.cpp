#include "engine/print/win_print_info.h"

#include "engine/base/qem_record.h"
#include "engine/print/print_block_io.h"
#include "engine/print/print_xml.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

using PrintXml::Is;

namespace {

constexpr QemField kRotRectFields[] = {
    QemF<&ZuRotRect::cx>("cx", 0),        QemF<&ZuRotRect::cy>("cy", 8),
    QemF<&ZuRotRect::width>("width", 16), QemF<&ZuRotRect::height>("height", 24),
    QemF<&ZuRotRect::angle>("angle", 32),
};
constexpr QemLayout<ZuRotRect> kRotRect{"QRect", 40, kRotRectFields};

using W = WinPrintInfo;
constexpr QemField kFields[] = {
    QemF<&W::ScaleDenomi>("ScaleDenomi", 16),
    QemF<&W::SizeX>("SizeX", 24),
    QemF<&W::SizeY>("SizeY", 32),
    QemF<&W::ImageOut>("ImageOut", 40),
    QemF<&W::ImageMode>("ImageMode", 44),
    QemF<&W::CenterMode>("CenterMode", 48),
    QemF<&W::FileOut>("FileOut", 52),
    QemF<&W::BitmapPrinter>("BitmapPrinter", 56),
    QemF<&W::ReadyView>("ReadyView", 60),
    QemF<&W::PrintViewRect>("PrintView", 64, kRotRect),
    QemF<&W::MenuCenterMode>("MenuCenterMode", 104),
    QemF<&W::NextMenu>("NextMenu", 108),
    QemF<&W::LocalRect>("LocalInfo", 112, kRotRect),
    QemF<&W::LockScale>("LockScale", 152),
    QemF<&W::LockSize>("LockSize", 156),
    QemF<&W::PrinterSizeX>("PrinterSizeX", 160),
    QemF<&W::PrinterSizeY>("PrinterSizeY", 164),
    QemF<&W::PrinterReso>("PrinterReso", 168),
    QemF<&W::DataPrintSizeX>("DataPrintSizeX", 172),
    QemF<&W::DataPrintSizeY>("DataPrintSizeY", 180),
    QemF<&W::FrameMode>("FrameMode", 188),
    QemF<&W::TempDbRec>("TempDbRec", 192),
    QemF<&W::FooterTitle>("Title", 196),
    QemF<&W::FooterDate>("Date", 200),
    QemF<&W::FooterTime>("Time", 204),
    QemF<&W::FooterScale>("Scale", 208),
    QemF<&W::FooterComment>("Comment", 212),
    QemF<&W::Conditional>("Conditional", 216),
    QemF<&W::pt>("pt", 220),
    QemF<&W::OverPrint>("OverPrint", 484),
    QemF<&W::ArcOverPrintLen>("ArcOverPrintLen", 488),
    QemF<&W::FtScaleBar>("FtScaleBar", 492),
    QemF<&W::PolOverPrintLen>("PolOverPrintLen", 496),
    QemF<&W::TextOverPrintLen>("TextOverPrintLen", 500),
    QemF<&W::SymOverPrintLen>("SymOverPrintLen", 504),
    QemF<&W::BkPicOverPrintLen>("BkPicOverPrintLen", 508),
    QemF<&W::WorldFile>("WorldFile", 512),
    QemF<&W::StrictClip>("StrictClip", 516),
    QemF<&W::FtCompassBar>("FtCompassBar", 520),
};
constexpr QemLayout<WinPrintInfo> kHeader{"WinPrintInfo", WinPrintInfo::kSize, kFields};
constexpr int kPathName = 228, kFileName = 244, kTempMgr = 260, kTempDb = 276, kPrinter = 292, kFrame = 308,
              kSz = 324;

QString F(double v) { return ZuXml::FormatDouble(v); }
QString F2(float v) { return QString::asprintf("%.2f", static_cast<double>(v)); }
QString E(const QString& s) { return ZuXml::Escape(s); }

}  // namespace

void WinPrintInfo::CopyFrom(const WinPrintInfo& other)
{
    if (&other != this) *this = other;
    SyncPrinterType();
}

void WinPrintInfo::SyncPrinterType()
{
    if (Printer.Type == 2) BitmapPrinter = 1;
    if (BitmapPrinter)
        Printer.Type = 2;
    else if (Printer.HasDevHandles())
        Printer.Type = 1;
}

int WinPrintInfo::WriteBlock(CFile* file)
{
    if (!file) return 0;
    PrintBlockIo::Writer w(file, kSize);
    QemStoreFields(kHeader, this, w.Header());
    w.Block(kPrinter, &Printer);
    w.Block(kFrame, &Frame);
    w.Text(kPathName, PathName);
    w.Text(kFileName, FileName);
    w.Text(kTempMgr, TempMgrFileName);
    w.Text(kTempDb, TempDbFileName);
    w.Text(kSz, sz);
    w.Finish();
    return 1;
}

int WinPrintInfo::ReadBlock(CFile* file, int64_t)
{
    uint8_t h[kSize];
    if (!PrintBlockIo::ReadHeader(file, h, kSize)) return 0;
    const uint64_t base = file->GetPosition() - kSize;
    QemRead(kHeader, h, *this);
    ReadBlockSection16(file, PrintBlockIo::Desc(h, kPrinter), &Printer, base, 0);
    ReadBlockSection16(file, PrintBlockIo::Desc(h, kFrame), &Frame, base, 0);
    ReadStringSection16Ex(file, PrintBlockIo::Desc(h, kPathName), PathName, base, 0);
    ReadStringSection16Ex(file, PrintBlockIo::Desc(h, kFileName), FileName, base, 0);
    ReadStringSection16Ex(file, PrintBlockIo::Desc(h, kTempMgr), TempMgrFileName, base, 0);
    ReadStringSection16Ex(file, PrintBlockIo::Desc(h, kTempDb), TempDbFileName, base, 0);
    ReadStringSection16Ex(file, PrintBlockIo::Desc(h, kSz), sz, base, 0);
    SyncPrinterType();
    return 1;
}

int WinPrintInfo::WriteXml(ZuXmlWriter* w, int n) const
{
    if (!w) return 0;
    w->Printf(n, u"<WinPrintInfo>");
    Printer.WriteXml(w, n + 1);
    w->Printf(n + 1,
              u"<PrintInfo ScaleDenomi=\"%s\" SizeX=\"%s\" SizeY=\"%s\" CenterMode=\"%d\" StrictClip=\"%d\" "
              u"ImageOut=\"%d\" ImageMode=\"%d\" FileOut=\"%d\" WorldFile=\"%d\" BitmapPrinter=\"%d\" "
              u"PathName=\"%s\" />",
              F(ScaleDenomi), F(SizeX), F(SizeY), CenterMode, StrictClip, ImageOut, ImageMode, FileOut,
              WorldFile, BitmapPrinter, E(PathName));
    w->Printf(n + 1, u"<PrintView ReadyView=\"%d\" QRect=\"%s\" />", ReadyView,
              ZuXml::FormatRotRect(PrintViewRect));
    w->Printf(n + 1, u"<MenuInfo CenterMode=\"%d\" NextMenu=\"%d\" />", MenuCenterMode, NextMenu);
    w->Printf(n + 1,
              u"<FrameInfo FrameMode=\"%d\" FileName=\"%s\" TempMgrFileName=\"%s\" TempDbRec=\"%d\" "
              u"OverPrint=\"%d\" ArcOverPrintLen=\"%s\" PolOverPrintLen=\"%s\" TextOverPrintLen=\"%s\" "
              u"SymOverPrintLen=\"%s\" BkPicOverPrintLen=\"%s\" TempDbFileName=\"%s\">",
              FrameMode, E(FileName), E(TempMgrFileName), TempDbRec, OverPrint, F2(ArcOverPrintLen),
              F2(PolOverPrintLen), F2(TextOverPrintLen), F2(SymOverPrintLen), F2(BkPicOverPrintLen),
              E(TempDbFileName));
    Frame.WriteXml(w, n + 2);
    w->Printf(n + 1, u"</FrameInfo>");
    w->Printf(
        n + 1,
        u"<LocalInfo QRect=\"%s\" LockScale=\"%d\" LockSize=\"%d\" PrinterSizeX=\"%d\" PrinterSizeY=\"%d\" "
        u"PrinterReso=\"%d\" DataPrintSizeX=\"%s\" DataPrintSizeY=\"%s\" />",
        ZuXml::FormatRotRect(LocalRect), LockScale, LockSize, PrinterSizeX, PrinterSizeY, PrinterReso,
        F(DataPrintSizeX), F(DataPrintSizeY));
    w->Printf(
        n + 1,
        u"<FooterInfo Title=\"%d\" Date=\"%d\" Time=\"%d\" Scale=\"%d\" Comment=\"%d\" Conditional=\"%d\" "
        u"FtScaleBar=\"%d\" FtCompassBar=\"%d\" pt=\"%s\" sz=\"%s\" />",
        FooterTitle, FooterDate, FooterTime, FooterScale, FooterComment, Conditional, FtScaleBar,
        FtCompassBar, F(pt), E(sz));
    w->Printf(n, u"</WinPrintInfo>");
    return 1;
}

int WinPrintInfo::ReadXml(QemBaseParser* parser, const ZuXmlElement* e)
{
    if (!e || e->GetObjectType() != ZUXML_ELEMENT || e->GetName().isEmpty()) return 0;
    const QString name = e->GetName();
    const auto i = [](const ZuXmlAttribute* a) { return ZuXml::AttrInt(a); };
    const auto d = [](const ZuXmlAttribute* a) { return ZuXml::AttrDouble(a); };
    const auto f = [](const ZuXmlAttribute* a) { return static_cast<float>(ZuXml::AttrDouble(a)); };
    const auto s = [](const ZuXmlAttribute* a) { return ZuXml::AttrString(a); };
    if (Is(name, "[Root]") || Is(name, "WinPrintInfo")) {
        PrintXml::ForEachChild(e, [&](const ZuXmlElement* c) { ReadXml(parser, c); });
    } else if (Is(name, "PrintFrameInfo")) {
        Frame.ReadXml(parser, e);
    } else if (Is(name, "QemPrinterInfo")) {
        Printer.ReadXml(e);
    } else if (Is(name, "PrintInfo")) {
        PrintXml::ForEachAttr(e, [&](const ZuXmlAttribute* a, const QString& n) {
            if (Is(n, "ScaleDenomi"))
                ScaleDenomi = d(a);
            else if (Is(n, "SizeX"))
                SizeX = d(a);
            else if (Is(n, "SizeY"))
                SizeY = d(a);
            else if (Is(n, "CenterMode"))
                CenterMode = i(a);
            else if (Is(n, "StrictClip"))
                StrictClip = i(a);
            else if (Is(n, "ImageOut"))
                ImageOut = i(a);
            else if (Is(n, "ImageMode"))
                ImageMode = i(a);
            else if (Is(n, "FileOut"))
                FileOut = i(a);
            else if (Is(n, "WorldFile"))
                WorldFile = i(a);
            else if (Is(n, "BitmapPrinter"))
                BitmapPrinter = i(a);
            else if (Is(n, "PathName"))
                PathName = s(a);
        });
    } else if (Is(name, "PrintView")) {
        PrintXml::ForEachAttr(e, [&](const ZuXmlAttribute* a, const QString& n) {
            if (Is(n, "ReadyView"))
                ReadyView = i(a);
            else if (Is(n, "QRect"))
                ZuXml::AttrRotRect(a, &PrintViewRect);
        });
    } else if (Is(name, "MenuInfo")) {
        PrintXml::ForEachAttr(e, [&](const ZuXmlAttribute* a, const QString& n) {
            if (Is(n, "CenterMode"))
                MenuCenterMode = i(a);
            else if (Is(n, "NextMenu"))
                NextMenu = i(a);
        });
    } else if (Is(name, "LocalInfo")) {
        PrintXml::ForEachAttr(e, [&](const ZuXmlAttribute* a, const QString& n) {
            if (Is(n, "QRect"))
                ZuXml::AttrRotRect(a, &LocalRect);
            else if (Is(n, "LockScale"))
                LockScale = i(a);
            else if (Is(n, "LockSize"))
                LockSize = i(a);
            else if (Is(n, "PrinterSizeX"))
                PrinterSizeX = i(a);
            else if (Is(n, "PrinterSizeY"))
                PrinterSizeY = i(a);
            else if (Is(n, "PrinterReso"))
                PrinterReso = i(a);
            else if (Is(n, "DataPrintSizeX"))
                DataPrintSizeX = d(a);
            else if (Is(n, "DataPrintSizeY"))
                DataPrintSizeY = d(a);
        });
    } else if (Is(name, "FooterInfo")) {
        PrintXml::ForEachAttr(e, [&](const ZuXmlAttribute* a, const QString& n) {
            if (Is(n, "Title"))
                FooterTitle = i(a);
            else if (Is(n, "Date"))
                FooterDate = i(a);
            else if (Is(n, "Time"))
                FooterTime = i(a);
            else if (Is(n, "Scale"))
                FooterScale = i(a);
            else if (Is(n, "Comment"))
                FooterComment = i(a);
            else if (Is(n, "Conditional"))
                Conditional = i(a);
            else if (Is(n, "FtScaleBar"))
                FtScaleBar = i(a);
            else if (Is(n, "FtCompassBar"))
                FtCompassBar = i(a);
            else if (Is(n, "pt"))
                pt = d(a);
            else if (Is(n, "sz"))
                sz = s(a);
        });
    } else if (Is(name, "FrameInfo")) {
        PrintXml::ForEachAttr(e, [&](const ZuXmlAttribute* a, const QString& n) {
            if (Is(n, "FrameMode"))
                FrameMode = i(a);
            else if (Is(n, "FileName"))
                FileName = s(a);
            else if (Is(n, "TempMgrFileName"))
                TempMgrFileName = s(a);
            else if (Is(n, "TempDbFileName"))
                TempDbFileName = s(a);
            else if (Is(n, "TempDbRec"))
                TempDbRec = i(a);
            else if (Is(n, "OverPrint"))
                OverPrint = i(a);
            else if (Is(n, "TextOverPrint")) {
                if (i(a)) OverPrint |= 1;
            } else if (Is(n, "ArcOverPrintLen"))
                ArcOverPrintLen = f(a);
            else if (Is(n, "PolOverPrintLen"))
                PolOverPrintLen = f(a);
            else if (Is(n, "TextOverPrintLen"))
                TextOverPrintLen = f(a);
            else if (Is(n, "SymOverPrintLen"))
                SymOverPrintLen = f(a);
            else if (Is(n, "BkPicOverPrintLen"))
                BkPicOverPrintLen = f(a);
        });
        PrintXml::ForEachChild(e, [&](const ZuXmlElement* c) { ReadXml(parser, c); });
    }
    return 1;
}
