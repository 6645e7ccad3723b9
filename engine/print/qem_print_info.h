#pragma once
// A named print layout of a project: the window, image and auxiliary print
// settings, which of them is current and whether the print area is shown on
// the map. Binary form: a 420-byte header and sections; XML form: the title,
// the flags and the window settings; and the older 208 + 30,784-byte form.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/qem_id_registry.h"
#include "engine/base/qem_print_blocks.h"
#include "engine/print/win_print_info.h"
#include "engine/project/qem_print_layout.h"

class QemPrintInfo : public QemPrintLayout {
public:
    static constexpr int32_t kHeaderSize = 420;
    static constexpr int32_t kLegacyHeaderSize = 208;
    static constexpr int32_t kLegacyBodySize = 30784;
    // Error codes of the readers and the writer.
    static constexpr int kErrorLegacyHeader = 102;
    static constexpr int kErrorWrite = 103;

    QemPrintInfo();
    ~QemPrintInfo() override;
    QemPrintInfo(const QemPrintInfo&) = delete;
    QemPrintInfo& operator=(const QemPrintInfo&) = delete;

    static std::unique_ptr<QemBase> CreateObject();
    QString GetRuntimeClass() const override { return QStringLiteral("QemPrintInfo"); }

    // Every layout alive, in the order made.
    static int ListAll(std::vector<QemPrintInfo*>& out);
    // The layout whose own window settings these are (by identity), or null.
    static QemPrintInfo* FindOwner(const WinPrintInfo* settings);

    void CopyFrom(const QemPrintInfo& other);
    void CopyLayout(const QemPrintLayout& other) override;

    // The print area of the current output kind; false for none.
    bool GetViewRect(ZuRotRect& out) const;
    // Width and height of the current output kind; 1, or 0 for none.
    int GetOutputSize(double& width, double& height) const;

    void SetModified(bool flag) override;
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;
    int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress* progress) override;
    int ReadLegacy(CFile* file, int* code);
    int ReadBinaryOld(CFile* file, int* code, ZuProgress*) override { return ReadLegacy(file, code); }

    int32_t PrintView = 0;
    int32_t CurType = 0;  // 1 window, 2 image, 3 auxiliary print
    WinPrintInfo Win;
    ImagePrintInfo Image;
    AuxPrintInfo Aux;

private:
    static QemIdRegistry<QemPrintInfo>& Registry();
};

// What the printing library installs at start-up: the "QemPrintInfo"
// class by name. The frame block that the settings of engine/base nest is
// made by MakePrintFrameInfoBlock, which the program hands the engine.
void InstallEnginePrintServices();
std::unique_ptr<QemBlockData> MakePrintFrameInfoBlock();
