#pragma once
// A pull reader of KML held in memory, node by node as the drawing layer's
// reader walks it: element starts and ends by qualified name, and texts
// read from the node after an element start. Nothing outside the document
// is loaded (no external entities or DTDs).

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QXmlStreamReader>

class KmlPull {
public:
    explicit KmlPull(const QByteArray& document) : xml_(document) {}

    // 1 at an element start, 2 at an element end, -1 at the end of the
    // document or on an error.
    int Next();
    // The qualified name of the element at the start or end just reached.
    QString Name() const { return name_; }
    bool NameIs(const char* name) const
    {
        return name_.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    }
    bool Attribute(const char* name, QString& out) const;
    // The node after the current one: true with its text when it is text;
    // any other node is passed over.
    bool ReadText(QString& out);
    bool ReadInt(int& out);
    bool ReadDouble(double& out);
    // Reads until the end of the element started last, so that a
    // handler's loop stops there: false when the document ends first.
    template <typename Child>
    bool Children(const char* element, Child child)
    {
        (void)element;  // named for the reader of the call
        const int depth = depth_;
        for (;;) {
            const int step = Next();
            if (step < 0) return false;
            if (step == 2 && depth_ < depth) return true;
            if (step == 1) child();
        }
    }
    // True when the document broke off or is no XML.
    bool Failed() const { return xml_.hasError(); }

private:
    QXmlStreamReader xml_;
    QString name_;
    QXmlStreamAttributes attributes_;
    bool pushedBack_ = false;
    int depth_ = 0;  // elements open after the last step
};
