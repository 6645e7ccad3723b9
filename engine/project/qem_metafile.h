#pragma once
// A vector picture held as an enhanced metafile, with a coordinate frame
// and a title: what a metafile picture owns. Its binary form is a 956-byte
// header (the frame and a table of 32 entries, entry 0 the title) followed
// by the metafile's bytes and the title; older picture files carry a
// 684-byte form with a 420-byte frame and an 8-bit title. ".emf" files are
// read as they are, ".wmf" files translated record by record
// (wmf_to_emf.h). In XML documents the metafile goes beside the document
// as an ".emf" side file.
//
// Files named by documents and pictures are opened only when they are
// regular files below a size cap: a device or a pipe would block the
// program, and the whole file is read into memory.

#include <cstdint>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/base/qem_xml_records.h"
#include "platform/gfx/enh_metafile.h"

class CFile;

class QemMetafile : public QemBase, public CoordInfo, public QemSideMetafile {
public:
    // Sizes of the two header forms.
    static constexpr int32_t kHeaderSize = 956;
    static constexpr int32_t kOldHeaderSize = 684;
    // Metafile files above this size are not read.
    static constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

    QemMetafile();
    ~QemMetafile() override;
    QemMetafile(const QemMetafile&) = delete;
    QemMetafile& operator=(const QemMetafile&) = delete;

    static std::unique_ptr<QemBase> CreateObject();
    // The default title: "MetaFile-<id>" ("メタファイル-<id>").
    static QString DefaultTitle(int32_t id);

    // The metafile held (null: none); owned by the object.
    HENHMETAFILE GetHandle() const { return handle_; }
    // Takes the handle (null allowed); the one held before is deleted.
    void SetHandle(HENHMETAFILE handle);

    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int ReadBinaryOld(CFile* file);
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    // The binary form in a file of its own, else a metafile file.
    int Load(const QString& path, int* code, ZuProgress* progress) override;
    // An ".emf" file, else a ".wmf" file, replaces the picture; title,
    // frame and modified flag stay. 1 or 0.
    int LoadMetafileFile(const QString& path);
    // A Windows metafile file as an enhanced metafile (the caller owns it);
    // null with the translator's code (wmf_to_emf.h), or
    // kWmfNotWmf when the file cannot be read.
    static HENHMETAFILE LoadWmfFile(const QString& path, int* code = nullptr);
    // The picture as an ".emf" file; 0 without one or when it cannot be
    // written.
    int SaveEmfFile(const QString& path);

    int WriteXml(ZuXmlWriter* writer, int level, ZuProgress* progress) override;
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;
    void OnXmlLoaded(QemBaseParser* parser) override;

    // ---- QemSideMetafile ----
    QemBase* GetSideMetafileBase() override { return this; }
    QByteArray GetEnhMetafileBytes() const override;

private:
    HENHMETAFILE handle_ = nullptr;
};

// A descriptor open for reading (the caller closes it) when the path, of
// this machine, names a regular file of at most `limit` bytes; its size in
// *size. -1 otherwise. The open does not block, so that a FIFO named as a
// picture cannot stop it.
int QemOpenRegularFile(const QString& path, int64_t limit, int64_t* size = nullptr);
// The bytes of a file that a picture names, when it is a regular file of
// at most `limit` bytes; empty (and false) otherwise.
bool QemReadRegularFile(const QString& path, int64_t limit, QByteArray& out);
