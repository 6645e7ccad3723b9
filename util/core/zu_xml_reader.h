#pragma once
// Pull reader for large XML files (KML and the like), node by node, with a
// dispatch loop of one virtual handler per node kind and small value readers.
// It runs on libxml2's xmlTextReader. Node types keep the numbers callers
// test: 1 element, 3 text, 4 CDATA, 7 processing instruction, 8 comment,
// 13/14 white space, 15 element end, 17 XML declaration.
//
// Documents may come from the network, so nothing outside the file is ever
// loaded: no external entities or DTDs, no network access, and no entity
// substitution (entity references other than the predefined ones and
// character references stay unexpanded nodes without a handler).
//
// Shift_JIS (as code page 932) and EUC-JP files are decoded here and handed
// to libxml2 as UTF-8; other encodings are left to libxml2.

#include <cstdint>
#include <memory>

#include <QtCore/QString>

#include "util/core/zu_xml_stream_decoder.h"

class QFile;

class ZuXmlReader {
public:
    enum NodeType : int {
        kNone = 0,
        kElement = 1,
        kAttribute = 2,
        kText = 3,
        kCData = 4,
        kProcessingInstruction = 7,
        kComment = 8,
        kDocumentType = 10,
        kWhitespace = 13,
        kSignificantWhitespace = 14,
        kEndElement = 15,
        kXmlDeclaration = 17,
    };

    ZuXmlReader();
    virtual ~ZuXmlReader();
    ZuXmlReader(const ZuXmlReader&) = delete;
    ZuXmlReader& operator=(const ZuXmlReader&) = delete;

    // 1 element start, 2 element end, -1 at the end of the input or on an error.
    virtual int NextElement();
    // Handlers for the current node; a negative result stops Parse.
    virtual int OnXmlDeclaration() { return 0; }
    virtual int OnElement() { return 0; }
    virtual int OnText() { return 0; }
    virtual int OnCData() { return 0; }
    virtual int OnProcessingInstruction() { return 0; }
    virtual int OnComment() { return 0; }

    // Readies the reader. The resolver of external resources is accepted and
    // never used: nothing outside the file is loaded.
    bool LoadLibrary(bool randomAccess = false, void* resolver = nullptr);
    // codePage -1: detected from the file (DetectCodePage).
    bool OpenFile(const QString& path, int codePage = -1);
    // 1 at the end of the input, -1 when a handler stopped it, 0 on an error.
    int Parse();
    // The value of an attribute of the current element (null name: "idref").
    bool GetAttribute(const char16_t* name, QString& out);
    // These read the next node: true with its value when it is a text node.
    bool ReadValue(QString& out);
    bool ReadInt(int& out);
    bool ReadString(int& out) { return ReadInt(out); }
    bool ReadDouble(double& out);
    int64_t GetStreamPosition() const;
    int64_t GetStreamSize() const;
    void Close();

    // 1200 UTF-16LE, 1201 UTF-16BE, 65001 UTF-8, 932 Shift_JIS, 20932
    // EUC-JP, 0 for anything else (the file's own declaration then decides).
    static int DetectCodePage(const QString& path);

    // The reader's own primitives, for subclasses: Read gives 0 with a node,
    // 1 at the end of the input, a negative value on an error.
    int Read();
    int GetNodeType() const { return nodeType_; }
    QString GetLocalName() const;
    QString GetQualifiedName() const;
    // The namespace of the current node (empty when none is bound) and its
    // prefix as written.
    QString GetNamespaceUri() const;
    QString GetPrefix() const;
    bool GetValue(QString& out) const;
    int GetDepth() const;
    bool IsEmptyElement() const;

    int GetResult() const { return result_; }
    int GetNodeCount() const { return nodeCount_; }
    const QString& GetErrorText() const { return errorText_; }
    const QString& GetPath() const { return path_; }
    // A file Close deletes (a subclass's unpacked copy).
    void SetTemporaryFile(const QString& path) { temporaryFile_ = path; }

    struct Source;  // the file and its decoding, fed to libxml2

private:
    bool loaded_ = false;
    void* reader_ = nullptr;  // xmlTextReaderPtr
    std::unique_ptr<Source> source_;
    int nodeType_ = kNone;
    int result_ = 0;
    int nodeCount_ = 0;
    bool declarationPending_ = false;
    bool onDeclaration_ = false;
    QString declaration_;  // the text of the XML declaration, for its pseudo-attributes
    QString path_;
    QString temporaryFile_;
    QString errorText_;
};
