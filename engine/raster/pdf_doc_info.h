#pragma once
// The descriptive texts of a PDF document, read without a PDF library: the
// keys of the document information dictionary found by a byte scan, and
// the XMP packet parsed as XML.

#include <QtCore/QByteArray>
#include <QtCore/QString>

class ZuXmlElement;

class PdfDocInfo {
public:
    enum : int { kInfoDictionary = 2, kXmp = 4 };

    // The flags of the parts found; 0 when the file cannot be read or is
    // PDFImport/PdfConvMaxMB MiB or more.
    int Read(const QString& path, int flags);
    // The same over bytes in memory.
    int ReadBytes(const QByteArray& bytes, int flags);

    QString GetTitle() const { return xmpTitle_.isEmpty() ? title_ : xmpTitle_; }
    QString GetAuthor() const { return author_; }
    QString GetCreator() const { return creatorTool_.isEmpty() ? creator_ : creatorTool_; }
    QString GetProducer() const { return xmpProducer_.isEmpty() ? producer_ : xmpProducer_; }
    QString GetCompany() const { return company_; }
    QString GetRights() const { return rights_; }
    const QString& GetXmp() const { return xmp_; }

    // A text string's bytes as the dictionary holds them, without the
    // brackets: literal (UTF-16 with a byte-order mark, UTF-8, else the
    // ANSI code page) or hexadecimal.
    static QString DecodeLiteral(const QByteArray& bytes);
    static QString DecodeHex(const QByteArray& digits);

private:
    void ReadDescription(const ZuXmlElement* description);
    void ReadXmpElement(const ZuXmlElement* element);

    QString title_, author_, creator_, producer_;
    QString creatorTool_, xmpProducer_, company_, xmpTitle_, rights_;
    QString xmp_;
};
