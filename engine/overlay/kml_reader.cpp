/*
 * Turns a forward stream of XML nodes into flat lists and maps of containers, placemarks, styles
 * and overlays. Open prepares the input and the state of one read; OnElement picks a reader by
 * element name, and that reader takes in its element up to the end tag before handing control
 * back. The readers share one stream position, with currentName_ naming the last tag met and
 * pendingEnd_ standing for the end of an empty element, so attributes must be fetched before text
 * or children are read. Nesting is kept through ids: a container is stored once its end tag is
 * reached, hence after the containers inside it, and points to its parent by parentId.
 */
#include "engine/overlay/kml_reader.h"

#include <atomic>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include "engine/overlay/drawing_layer_text.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_progress.h"

namespace {

// Containers of every reader of the process share one sequence, so merged
// documents never collide; 0 names none.
std::atomic<int32_t> g_containerCounter{0};

// The increment comes before the value is returned, so the first id handed out is 1 and 0 stays
// free.
int32_t NextContainerId() { return ++g_containerCounter; }

// Element names match whatever their case, so "PLACEMARK" counts as "Placemark". Lookups in the
// schemas and styles maps are exact, unlike this one.
bool NameIs(const QString& name, const char* wanted)
{
    return name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

// The coordinate parser fills a ZuArray; the points are copied in order into the vector type that
// placemarks and overlays hold.
std::vector<_FPOINT> Coordinates(const QString& text)
{
    ZuArray<_FPOINT> list;
    ParseKmlCoordinates(QStringView(text), list);
    std::vector<_FPOINT> out;
    out.reserve(size_t(list.GetSize()));
    for (int i = 0; i < list.GetSize(); ++i) out.push_back(list[i]);
    return out;
}

// Drops one leading '#' only: "#road" gives "road", the form in which style ids are stored, while
// "other.kml#road" stays whole.
QString WithoutHash(const QString& text) { return text.startsWith(u'#') ? text.mid(1) : text; }

}  // namespace

bool KmlFieldMap::Has(const QString& name) const
{
    for (const auto& f : fields)
        if (f.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The first entry of a name stays, and names differing only in case count as the same, so adding
// "Height" after "height" changes nothing.
void KmlFieldMap::Add(const QString& name, const QString& type)
{
    if (!Has(name)) fields.emplace_back(name, type);
}

// Letters that happen to be hex digits count: "red" passes over the r and gives 0xED. Text without
// a digit gives 0, and with more than eight significant digits the last eight remain, as the shift
// pushes the upper ones out.
uint32_t ParseKmlColor(const QString& text)
{
    // Hex digits accumulate; any other character is passed over while the
    // value is still 0 (a '-' there makes it negative) and ends it after.
    uint32_t value = 0;
    bool negative = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        if (digit < 0) {
            // The test is on the value, not on whether a digit was seen: in "00 ff" the blank is
            // passed over and the result is 0xFF, while "12 34" ends at 0x12.
            if (value != 0) break;
            if (u == '-') negative = true;
            continue;
        }
        value = (value << 4) | uint32_t(digit);
    }
    // Negated in 64 bits and then cut to 32, so "-1" gives 0xFFFFFFFF.
    return negative ? uint32_t(-int64_t(value)) : value;
}

// With fewer than two parts the point is left untouched. "7.5,46.2" gives z = 0, and parts after
// the third are ignored.
int ParseCoordTuple(const QString& text, _FPOINT& out)
{
    // Tabs separate as the other XML white space does.
    static const QRegularExpression kSep(QStringLiteral("[\\s,]+"));
    // The pattern takes a run of separators as one; skipping empty parts also covers the line
    // breaks and blanks that often surround the text, which would otherwise become an empty first
    // part and shift x into y.
    const QStringList parts = text.split(kSep, Qt::SkipEmptyParts);
    if (parts.size() < 2) return 0;
    out.x = CrtParse::ToDouble(QStringView(parts[0]));
    out.y = CrtParse::ToDouble(QStringView(parts[1]));
    out.z = parts.size() > 2 ? CrtParse::ToDouble(QStringView(parts[2])) : 0.0;
    return 1;
}

void SlashToBackslash(QString& text) { text.replace(u'/', u'\\'); }

// Each reader starts with a fetch account of its own. The two names registered here make
// ReadPlacemarkChild store those elements as attributes, in the same way as the fields of a
// schema.
KmlReader::KmlReader() : spent_(std::make_shared<Spent>())
{
    placemarkFields.Add(QStringLiteral("address"), QString());
    placemarkFields.Add(QStringLiteral("phoneNumber"), QString());
}

KmlReader::~KmlReader() = default;

// A null pointer clears its part instead of keeping the former value.
void KmlReader::SetCredentials(const QString* user, const QString* pass)
{
    userName = user ? *user : QString();
    password = pass ? *pass : QString();
}

// Elements of a foreign namespace come back with the address in braces, and an unbound unknown
// prefix stays in front, as in "foo:name". Neither form equals a plain KML name, so such an
// element cannot overwrite a placemark's name or description.
QString KmlReader::MatchName() const
{
    const QString local = GetLocalName();
    const QString uri = GetNamespaceUri();
    // No address means that the prefix was never bound to one; the prefix text is then all there
    // is to go by.
    if (uri.isEmpty()) {
        const QString prefix = GetPrefix();
        if (prefix.isEmpty() || NameIs(prefix, "kml")) return local;
        if (NameIs(prefix, "gx")) return QStringLiteral("gx:") + local;
        return prefix + u':' + local;
    }
    // Only the start of the address is compared, so the version at its end does not matter.
    if (uri.startsWith(QLatin1String("http://www.opengis.net/kml/")) ||
        uri.startsWith(QLatin1String("http://earth.google.com/kml/")))
        return local;
    if (uri.startsWith(QLatin1String("http://www.google.com/kml/ext/"))) return QStringLiteral("gx:") + local;
    return u'{' + uri + u'}' + local;
}

bool KmlReader::Is(const char* name) const { return NameIs(currentName_, name); }

// Gives every element a start and an end, also an empty one: <Point/> yields 1 and then 2. Text,
// comments and other node types are passed over here; ReadText is what collects text.
int KmlReader::NextNode()
{
    // Nothing is read from the stream in this step, so the depth is still that of the start tag.
    // Without it, a reader of an empty element would run on into the siblings in search of an end
    // tag.
    if (pendingEnd_) {
        // The end of the empty element returned last; its name stays.
        pendingEnd_ = 0;
        return 2;
    }
    for (;;) {
        if (Read() != 0) return -1;
        switch (GetNodeType()) {
            case kElement:
                currentName_ = MatchName();
                pendingEnd_ = IsEmptyElement() ? 1 : 0;
                return 1;
            case kEndElement:
                // The name is set at end tags too, because the end callbacks of ReadMultiGeometry
                // and ReadStyleMap ask which element has just closed.
                currentName_ = MatchName();
                return 2;
            case kCData:
                return 3;
            default:
                break;
        }
    }
}

int KmlReader::NextElement()
{
    for (;;) {
        const int r = NextNode();
        if (r != 3) return r;
    }
}

// Text inside nested elements is gathered as well: "a<b>c</b>d" gives "acd". A read error also
// ends the loop and returns what was gathered so far, without reporting the failure. The end tag
// is consumed here, so NextNode does not return it and no end callback runs for this element.
QString KmlReader::ReadText()
{
    // An empty element has no end tag of its own in the stream; the loop below would swallow the
    // siblings that follow.
    if (pendingEnd_) {
        pendingEnd_ = 0;
        return QString();
    }
    const int depth = GetDepth();
    QString text, cdata;
    bool hasCData = false;
    while (Read() == 0) {
        const int t = GetNodeType();
        QString v;
        if (t == kText || t == kWhitespace || t == kSignificantWhitespace) {
            GetValue(v);
            text += v;
        } else if (t == kCData) {
            GetValue(v);
            cdata += v;
            // A flag rather than a test for empty text: an empty CDATA section still wins over the
            // line breaks written around it.
            hasCData = true;
        } else if (t == kEndElement && GetDepth() == depth) {
            break;
        }
    }
    return hasCData ? cdata : text;
}

int KmlReader::ValueInt()
{
    const QString t = ReadText();
    return CrtParse::ToLong(QStringView(t), nullptr, 10);
}

double KmlReader::ValueReal()
{
    const QString t = ReadText();
    return CrtParse::ToDouble(QStringView(t));
}

// The callback accepts each descendant and does nothing, which keeps the content away from the
// callback of the reader that called.
int KmlReader::SkipElement()
{
    return ReadChildren([] { return 1; });
}

// Elements at depth 6 or more do not report, which keeps the calls few in documents with many
// small elements. A nonzero answer from the progress object is the user's cancel; it only sets the
// flag, and the readers test it and unwind with -1.
void KmlReader::StepProgress()
{
    if (!progress || GetDepth() >= 6) return;
    if (progress->SetFraction(double(GetStreamPosition()) / progressTotal)) cancelled = 1;
}

// The result containers are not emptied here, so reading a second document with the same reader
// adds to what the first one left.
int KmlReader::Open(const QString& path, ZuProgress* prog)
{
    LoadLibrary();
    bool archive = path.right(4).compare(QLatin1String(".kmz"), Qt::CaseInsensitive) == 0;
    // A file without the archive extension is still taken as an archive when it starts with the
    // signature of a ZIP entry.
    if (!archive) {
        QFile probe(path);
        archive = probe.open(QIODevice::ReadOnly) && probe.read(4) == QByteArray("PK\x03\x04", 4);
    }
    // An archive's document is read from a private copy; the archive
    // itself stays where it is for the entries the document names.
    const QString document = archive ? OpenArchive(path) : path;
    if (document.isEmpty() || !OpenFile(document)) {
        // The unpacked copy exists by now, and no later step would remove it on this path.
        if (archive && !document.isEmpty()) QFile::remove(document);
        return 0;
    }
    if (prog) {
        prog->RestartClock(0);
        prog->SetMessage(baseFolder.isEmpty() ? QFileInfo(path).fileName() : baseFolder);
    }
    cancelled = 0;
    unreadLinks.clear();
    // The pointer is kept without ownership, so the progress object has to outlive the read.
    progress = prog;
    // The extra tenth keeps the bar short of full: at the end of 1000 bytes the fraction is 1000 /
    // 1100, about 0.91. The lower bound of 1 avoids a division by zero for an empty stream.
    progressTotal = std::max<double>(1.0, double(GetStreamSize()) * 1.1);
    filePath = path;
    pendingEnd_ = 0;
    implicit_.reset();
    // A handler stops only where it cannot go on (a read error, a node it
    // cannot take): the records after that point are lost, so the read
    // failed.
    const int result = Parse() == 1 ? 1 : 0;
    // Features written straight under kml end up in one container of
    // their own.
    if (implicit_ && (!implicit_->placemarks.empty() || implicitUsed_))
        folders.push_back(std::move(*implicit_));
    implicit_.reset();
    // Closed before the copy is removed, since some platforms refuse to delete a file that is
    // open.
    Close();
    if (archive) QFile::remove(document);
    // A failed or cancelled read returns 0, yet the containers already stored stay in place.
    if (result == 0 || cancelled != 0) return 0;
    return unreadLinks.empty() ? 1 : 2;
}

// Made on first need and then shared by all features written straight under kml, so they carry one
// common container id. Open stores it at the end of the read.
KmlFolder& KmlReader::ImplicitContainer()
{
    if (!implicit_) {
        implicit_ = std::make_unique<KmlFolder>();
        implicit_->id = NextContainerId();
        implicit_->kind = 1;
        implicitUsed_ = false;
    }
    return *implicit_;
}

int KmlReader::OnElement()
{
    if (cancelled) return -1;
    currentName_ = MatchName();
    pendingEnd_ = IsEmptyElement() ? 1 : 0;
    // A copy, because the readers called below move currentName_ on with every tag they meet.
    const QString name = currentName_;
    StepProgress();
    if (cancelled) return -1;
    // An element that no branch names, such as the kml root, returns 1 with its content unread.
    int r = 1;
    if (NameIs(name, "Document") || NameIs(name, "Folder")) {
        KmlFolder folder;
        folder.id = NextContainerId();
        folder.kind = NameIs(name, "Document") ? 2 : 1;
        if (ReadContainer(name, folder) == 1)
            folders.push_back(std::move(folder));
        else
            r = -1;
    } else if (NameIs(name, "GroundOverlay") || NameIs(name, "ScreenOverlay")) {
        // An overlay outside any container still needs a parent id, so it gets a holder of its
        // own, which also takes the overlay's name.
        KmlFolder holder;
        holder.id = NextContainerId();
        holder.kind = 1;
        const int h = NameIs(name, "GroundOverlay") ? ReadGroundOverlay(holder) : ReadScreenOverlay(holder);
        if (h == 1)
            folders.push_back(std::move(holder));
        else
            r = -1;
    } else if (NameIs(name, "Placemark") || schemas.count(name) != 0) {
        KmlFolder& container = ImplicitContainer();
        KmlPlacemark placemark;
        if (!NameIs(name, "Placemark")) placemark.typeName = name;
        // The subscript cannot add an entry here: a name other than Placemark got into this branch
        // only by being a key of schemas.
        const KmlFieldMap* fields = NameIs(name, "Placemark") ? &placemarkFields : &schemas[name];
        if (ReadPlacemark(name, container, placemark, fields) != 1) r = -1;
    } else if (NameIs(name, "NetworkLink")) {
        KmlFolder& container = ImplicitContainer();
        // A link leaves no placemark in the container, so this flag is what keeps Open from
        // dropping a container whose id the link may refer to.
        implicitUsed_ = true;
        if (ReadLink(container) != 1) r = -1;
    } else if (NameIs(name, "Schema")) {
        if (ReadSchema(name) != 1) r = -1;
    } else if (NameIs(name, "Style")) {
        // A style without an id is read but not stored, as nothing could refer to it. For a
        // repeated id, emplace keeps the first style.
        KmlStyle style;
        if (ReadStyle(name, style) != 1)
            r = -1;
        else if (!style.id.isEmpty())
            styles.emplace(style.id, style);
    } else if (NameIs(name, "StyleMap")) {
        KmlStyleMap map;
        if (ReadStyleMap(name, map) != 1)
            r = -1;
        else if (!map.id.isEmpty() && !map.styleUrl.isEmpty())
            styleMaps.emplace(map.id, map);
    }
    // An empty element that no reader took leaves this set, and NextNode would later report an end
    // that belongs to nothing.
    pendingEnd_ = 0;
    return cancelled ? -1 : r;
}

// Fills the folder given and leaves storing it to the caller. With Document > Folder A > Folder B,
// the folders list receives B, then A, then the Document, so code that walks the list meets
// children before their parents.
int KmlReader::ReadContainer(const QString& /*name*/, KmlFolder& folder)
{
    StepProgress();
    if (cancelled) return -1;
    const int depth = GetDepth();
    for (;;) {
        if (cancelled) return -1;
        const int r = NextNode();
        if (r < 0) return -1;
        if (r == 2) {
            // Elements not named below are entered, not skipped, so their end tags arrive here
            // too; only the one at the starting depth closes the container. This is also how the
            // edges nested in a Region reach the branches below.
            if (GetDepth() == depth) return 1;
            continue;
        }
        if (r != 1) continue;
        const QString name = currentName_;
        if (Is("name")) {
            folder.name = ReadText();
        } else if (Is("description")) {
            folder.description = ReadText();
        } else if (Is("StyleMap")) {
            KmlStyleMap map;
            if (ReadStyleMap(name, map) != 1) return -1;
            if (!map.id.isEmpty() && !map.styleUrl.isEmpty()) styleMaps.emplace(map.id, map);
        } else if (Is("Style")) {
            KmlStyle style;
            if (ReadStyle(name, style) != 1) return -1;
            if (!style.id.isEmpty()) styles.emplace(style.id, style);
        } else if (Is("Schema")) {
            if (ReadSchema(name) != 1) return -1;
        } else if (Is("visibility")) {
            folder.visibility = ValueInt();
        } else if (Is("Placemark")) {
            KmlPlacemark placemark;
            if (ReadPlacemark(name, folder, placemark, &placemarkFields) != 1) return -1;
        } else if (Is("NetworkLink") || Is("Link")) {
            if (ReadLink(folder) != 1) return -1;
        } else if (Is("GroundOverlay")) {
            if (ReadGroundOverlay(folder) != 1) return -1;
        } else if (Is("ScreenOverlay")) {
            if (ReadScreenOverlay(folder) != 1) return -1;
        } else if (Is("Folder") || Is("Document")) {
            KmlFolder nested;
            nested.id = NextContainerId();
            nested.parentId = folder.id;
            nested.depth = folder.depth + 1;
            nested.kind = Is("Folder") ? 1 : 2;
            // A nested Folder starts with the parent's visibility and name as read up to this
            // point, and its own elements then replace them. A nested Document starts from the
            // defaults: visibility -1 and no name.
            if (nested.kind == 1) {
                nested.visibility = folder.visibility;
                nested.name = folder.name;
            }
            if (ReadContainer(name, nested) != 1) return -1;
            folders.push_back(std::move(nested));
        } else if (Is("minLodPixels")) {
            folder.minLodPixels = ValueInt();
        } else if (Is("maxLodPixels")) {
            folder.maxLodPixels = ValueInt();
        } else if (!ReadRegionEdge(folder.region) && schemas.count(name) != 0) {
            // The condition above has already consumed a region edge if there was one. What
            // remains is an element named after a schema, which works only when the Schema was
            // read before the feature that uses it.
            KmlPlacemark placemark;
            placemark.typeName = name;
            const KmlFieldMap fields = schemas[name];
            if (ReadPlacemark(name, folder, placemark, &fields) != 1) return -1;
        }
    }
}

// Stores a copy and clears the geometry, so the next member does not inherit this one's points.
// Name, style, attributes, position and groupId stay and carry over to the next member.
void KmlReader::EmitMember(KmlFolder& container, KmlPlacemark& placemark)
{
    container.placemarks.push_back(placemark);
    placemark.coordinates.clear();
    placemark.innerRings.clear();
    placemark.isPolygon = 0;
}

// Names and values are pushed in pairs, which keeps attrNames[i] and attrValues[i] together.
int KmlReader::ReadExtendedData(KmlPlacemark& placemark)
{
    // Data name="n" with its value, and SimpleData name="n" with its text
    // (of any SchemaData), become attributes in reading order.
    QString dataName;
    return ReadChildren([&] {
        if (Is("Data")) {
            // Cleared first, so a Data element without a name does not store its value under the
            // name of the one before.
            dataName.clear();
            GetAttribute(u"name", dataName);
        } else if (Is("value")) {
            const QString v = ReadText();
            if (!dataName.isEmpty()) {
                placemark.attrNames.push_back(dataName);
                placemark.attrValues.push_back(v);
            }
        } else if (Is("SimpleData")) {
            QString n;
            // The attribute belongs to the start tag and has to be fetched before ReadText moves
            // the stream past it.
            GetAttribute(u"name", n);
            const QString v = ReadText();
            if (!n.isEmpty()) {
                placemark.attrNames.push_back(n);
                placemark.attrValues.push_back(v);
            }
        } else if (Is("displayName")) {
            ReadText();
        }
        return 1;
    });
}

int KmlReader::ReadPlacemarkChild(KmlPlacemark& placemark, const KmlFieldMap* fields, bool top,
                                  bool& geometry)
{
    // The children a placemark and its MultiGeometry members read alike;
    // 1 handled, 0 not one of them, -1 on an error.
    const QString name = currentName_;
    if (Is("name")) {
        placemark.name = ReadText();
        // Set only for the placemark's own name; a name inside a MultiGeometry replaces the text
        // without raising the flag.
        if (top) placemark.hasName = 1;
    } else if (Is("description")) {
        placemark.description = ReadText();
        if (top) placemark.hasDescription = 1;
    } else if (Is("longitude")) {
        placemark.position.x = ValueReal();
        geometry = true;
    } else if (Is("latitude")) {
        placemark.position.y = ValueReal();
    } else if (Is("altitude")) {
        placemark.position.z = ValueReal();
    } else if (Is("Style")) {
        KmlStyle style;
        if (ReadStyle(name, style) != 1) return -1;
        // An inline style mostly has no id, so one is made up from a counter: the first such style
        // becomes "PM1", the next "PM2". It can then sit in the common map and be found through
        // styleUrl. Of a Style and a styleUrl in one placemark, the later one decides.
        if (style.id.isEmpty()) style.id = QStringLiteral("PM%1").arg(++styleCounter);
        styles.emplace(style.id, style);
        placemark.styleUrl = style.id;
    } else if (Is("styleUrl")) {
        placemark.styleUrl = WithoutHash(ReadText());
    } else if (Is("coordinates")) {
        const auto points = Coordinates(ReadText());
        // Appended, not replaced: several coordinates elements read before the placemark is stored
        // form one list.
        placemark.coordinates.insert(placemark.coordinates.end(), points.begin(), points.end());
        geometry = true;
    } else if (fields && fields->Has(name)) {
        // Reached only after the built-in names were tried, so a schema field called "name" fills
        // the placemark's name and gives no attribute.
        placemark.attrNames.push_back(name);
        placemark.attrValues.push_back(ReadText());
    } else {
        return 0;
    }
    return 1;
}

// A match also reads the value and moves the stream past the element, so the call is not a mere
// test. West and east give x0 and x1, south and north y0 and y1.
bool KmlReader::ReadRegionEdge(FRect& region)
{
    if (Is("south"))
        region.y0 = ValueReal();
    else if (Is("north"))
        region.y1 = ValueReal();
    else if (Is("east"))
        region.x1 = ValueReal();
    else if (Is("west"))
        region.x0 = ValueReal();
    else
        return false;
    return true;
}

// Point and LineString have no branch of their own: ReadChildren enters them, and their
// coordinates arrive in the same callback. A placemark in which no geometry was met is not stored,
// though a style inside it has been registered by then.
int KmlReader::ReadPlacemark(const QString& /*name*/, KmlFolder& container, KmlPlacemark& placemark,
                             const KmlFieldMap* fields)
{
    StepProgress();
    if (cancelled) return -1;
    bool hasGeometry = false;
    const int read = ReadChildren([&] {
        const QString name = currentName_;
        const int shared = ReadPlacemarkChild(placemark, fields, true, hasGeometry);
        if (shared) return shared;
        if (Is("Polygon")) {
            hasGeometry = true;
            placemark.isPolygon = 1;
            if (ReadPolygon(name, placemark) != 1) return -1;
        } else if (Is("MultiGeometry")) {
            // One new number ties together all placemarks made from this element; it goes back to
            // 0 afterwards so that later geometry of the placemark is not counted in.
            placemark.groupId = ++groupCounter;
            if (ReadMultiGeometry(name, container, placemark, fields) != 1) return -1;
            placemark.groupId = 0;
        } else if (Is("gx:MultiTrack") || Is("gx:Track")) {
            placemark.groupId = ++groupCounter;
            // ReadTrack writes each time into the last attribute value, so this slot has to be the
            // last one pushed before the call.
            placemark.attrNames.push_back(QStringLiteral("TIME"));
            placemark.attrValues.push_back(QString());
            const int t = Is("gx:MultiTrack") ? ReadMultiTrack(name, container, placemark)
                                              : ReadTrack(name, container, placemark);
            if (t != 1) return -1;
            placemark.groupId = 0;
        } else if (Is("ExtendedData")) {
            if (ReadExtendedData(placemark) != 1) return -1;
        }
        return 1;
    });
    // MultiGeometry and tracks store their members themselves and leave hasGeometry alone, so such
    // a placemark is not added a second time here.
    if (read == 1 && hasGeometry) container.placemarks.push_back(placemark);
    return read;
}

// Turns each member into a placemark of its own. A Point followed by a LineString gives two
// entries with the same groupId; a nested MultiGeometry adds its members to the same group.
int KmlReader::ReadMultiGeometry(const QString& /*name*/, KmlFolder& container, KmlPlacemark& placemark,
                                 const KmlFieldMap* fields)
{
    StepProgress();
    if (cancelled) return -1;
    bool pending = false;
    // Points and lines are complete only at their end tag, so they are stored from the end
    // callback. The pending flag keeps a member without coordinates from producing an empty
    // placemark.
    const auto memberEnd = [&] {
        if (pending && (Is("Point") || Is("LineString") || Is("LinearRing"))) {
            EmitMember(container, placemark);
            pending = false;
        }
    };
    const int read = ReadChildren(
        [&] {
            const QString name = currentName_;
            const int shared = ReadPlacemarkChild(placemark, fields, false, pending);
            if (shared) return shared;
            if (Is("Polygon")) {
                placemark.isPolygon = 1;
                // The polygon's LinearRing end tags are consumed inside this call and never reach
                // memberEnd, so its rings are not stored as separate members.
                if (ReadPolygon(name, placemark) != 1) return -1;
                EmitMember(container, placemark);
                pending = false;
            } else if (Is("MultiGeometry")) {
                if (ReadMultiGeometry(name, container, placemark, fields) != 1) return -1;
            } else if (Is("gx:Track")) {
                placemark.attrNames.push_back(QStringLiteral("TIME"));
                placemark.attrValues.push_back(QString());
                if (ReadTrack(name, container, placemark) != 1) return -1;
            }
            return 1;
        },
        memberEnd);
    // The last member counts as the others do.
    if (read == 1 && pending) EmitMember(container, placemark);
    return read;
}

// Gives one placemark per position and, from two positions on, a line through them. Three coords
// with two times make four placemarks: the third point has an empty time, and the line carries the
// second time, the last one read.
int KmlReader::ReadTrack(const QString& /*name*/, KmlFolder& container, KmlPlacemark& placemark)
{
    // when[i] belongs to coord[i], whichever order they are written in.
    std::vector<QString> times;
    std::vector<_FPOINT> points;
    if (ForEachChild([&] {
            if (Is("when")) {
                times.push_back(ReadText());
            } else if (Is("gx:coord")) {
                _FPOINT p;
                if (ParseCoordTuple(ReadText(), p)) points.push_back(p);
            }
        }) < 0)
        return -1;
    // Name, style, group and attributes are taken over from the placemark; only the geometry
    // starts empty.
    KmlPlacemark point = placemark;
    point.coordinates.clear();
    point.innerRings.clear();
    point.isPolygon = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        point.position = points[i];
        if (!point.attrValues.empty()) point.attrValues.back() = i < times.size() ? times[i] : QString();
        container.placemarks.push_back(point);
    }
    if (!placemark.attrValues.empty() && !times.empty()) placemark.attrValues.back() = times.back();
    // Each track is a line of its own: the tracks of a gx:MultiTrack are
    // apart (another day, a gap in reception), never one line through them.
    if (points.size() > 1) {
        KmlPlacemark line = placemark;
        line.coordinates = points;
        line.innerRings.clear();
        line.isPolygon = 0;
        container.placemarks.push_back(line);
    }
    return 1;
}

// The TIME slot pushed once by ReadPlacemark serves every track in turn, each overwriting the
// value the former one left.
int KmlReader::ReadMultiTrack(const QString& /*name*/, KmlFolder& container, KmlPlacemark& placemark)
{
    StepProgress();
    if (cancelled) return -1;
    // The tracks' lines and points share the placemark's groupId, as the
    // members of a MultiGeometry do.
    return ReadChildren(
        [&] { return Is("gx:Track") && ReadTrack(currentName_, container, placemark) != 1 ? -1 : 1; }, {},
        true);
}

int KmlReader::ReadPolygon(const QString& /*name*/, KmlPlacemark& placemark)
{
    StepProgress();
    // Never set back, so the outer ring has to come before the first innerBoundaryIs, the order in
    // which KML lists them. Every later ring becomes an entry of its own in innerRings.
    bool inner = false;
    return ForEachChild([&] {
        if (Is("innerBoundaryIs")) {
            inner = true;
        } else if (Is("coordinates")) {
            auto points = Coordinates(ReadText());
            if (inner)
                placemark.innerRings.push_back(std::move(points));
            else
                placemark.coordinates.insert(placemark.coordinates.end(), points.begin(), points.end());
        }
    });
}

// ---- Styles, schemas and overlays ----

int KmlReader::ReadStyle(const QString& /*name*/, KmlStyle& style)
{
    GetAttribute(u"id", style.id);
    return ReadChildren(
        [&] {
            const QString name = currentName_;
            int h = 1;
            if (Is("LineStyle"))
                h = ReadLineStyle(name, style);
            else if (Is("PolyStyle"))
                style.polyColor = ReadPolyStyle(name);
            else if (Is("IconStyle"))
                h = ReadIconStyle(name, style);
            else if (Is("LabelStyle"))
                h = ReadLabelStyle(name, style);
            return h == 1 ? 1 : -1;
        },
        {}, false);
}

// Wraps a callback that has no result of its own; the read then ends only at the end tag, at a
// read error or at refused CDATA.
int KmlReader::ForEachChild(const std::function<void()>& child, bool cdataFails)
{
    return ReadChildren(
        [&] {
            child();
            return 1;
        },
        {}, cdataFails);
}

// An element whose callback reads nothing is entered, and its children come to the same callback,
// so nested wrappers need no code. A callback that does read an element must go up to its end tag;
// stopping halfway would leave the rest to be taken for further children.
int KmlReader::ReadChildren(const std::function<int()>& child, const std::function<void()>& innerEnd,
                            bool cdataFails)
{
    // Taken while the stream still stands on the start tag, since the matching end tag is
    // recognised by this depth alone.
    const int depth = GetDepth();
    for (;;) {
        const int r = NextNode();
        if (r < 0 || (r == 3 && cdataFails)) return -1;
        if (r == 2) {
            if (GetDepth() == depth) return 1;
            // Runs only for elements that were entered; those consumed by ReadText or another
            // reader have already lost their end tag.
            if (innerEnd) innerEnd();
        } else if (r == 1 && child() < 0) {
            return -1;
        }
    }
}

int KmlReader::ReadLineStyle(const QString& /*name*/, KmlStyle& style)
{
    return ForEachStyleChild([&] {
        if (Is("color"))
            style.lineColor = ParseKmlColor(ReadText());
        else if (Is("width"))
            style.lineWidth = float(ValueReal());
    });
}

uint32_t KmlReader::ReadPolyStyle(const QString& /*name*/)
{
    // A PolyStyle without a colour gives white with a zero alpha byte, while a style without any
    // PolyStyle keeps the 0 of KmlStyle.
    uint32_t colour = 0x00FFFFFF;
    ForEachStyleChild([&] {
        if (Is("color")) colour = ParseKmlColor(ReadText());
    });
    return colour;
}

int KmlReader::ReadIconStyle(const QString& /*name*/, KmlStyle& style)
{
    return ForEachStyleChild([&] {
        if (Is("href")) {
            style.iconHref = ResolveIconPath(ReadText());
        } else if (Is("scale")) {
            style.iconScale = ValueReal();
        } else if (Is("hotSpot")) {
            QString v;
            // Each coordinate is replaced only when its attribute is present, so a missing one
            // keeps its former value.
            if (GetAttribute(u"x", v)) style.hotSpotX = CrtParse::ToLong(QStringView(v), nullptr, 10);
            if (GetAttribute(u"y", v)) style.hotSpotY = CrtParse::ToLong(QStringView(v), nullptr, 10);
        }
    });
}

int KmlReader::ReadLabelStyle(const QString& /*name*/, KmlStyle& style)
{
    return ForEachStyleChild([&] {
        if (Is("color")) {
            style.labelColor = ParseKmlColor(ReadText());
            // Raised by a colour or a scale only, so an empty LabelStyle leaves the style as if it
            // had none.
            style.hasLabelStyle = 1;
        } else if (Is("scale")) {
            style.labelScale = ValueReal();
            style.hasLabelStyle = 1;
        }
    });
}

int KmlReader::ReadStyleMap(const QString& /*name*/, KmlStyleMap& map)
{
    StepProgress();
    GetAttribute(u"id", map.id);
    // Placemarks are drawn in the style of the "normal" pair; without one,
    // the first style named.
    const int depth = GetDepth();
    QString key, url, first, normal;
    const int read = ReadChildren(
        [&] {
            if (Is("key")) {
                key = ReadText();
            } else if (Is("styleUrl")) {
                url = WithoutHash(ReadText().trimmed());
                // Covers a styleUrl written straight under the StyleMap, without a Pair around it.
                // ReadText stops at the end tag, which has the depth of its start tag, so the
                // comparison still holds after the read.
                if (GetDepth() == depth + 1 && first.isEmpty()) first = url;
            } else if (Is("Style")) {
                // Passed over whole, so that nothing inside an inline style is taken for a key or
                // styleUrl of the pair.
                SkipElement();
            }
            return 1;
        },
        [&] {
            // Judged at the end of the Pair because key and styleUrl may come in either order.
            // Both are then cleared, or a Pair without a key would inherit the last one.
            if (!Is("Pair")) return;
            if (first.isEmpty()) first = url;
            if (NameIs(key.trimmed(), "normal") && !url.isEmpty()) normal = url;
            key.clear();
            url.clear();
        });
    // With highlight naming "b" and normal naming "a" the result is "a"; with the highlight pair
    // alone it is "b".
    if (read == 1) map.styleUrl = !normal.isEmpty() ? normal : first;
    return read;
}

int KmlReader::ReadSimpleField(const QString& /*name*/, KmlFieldMap& map)
{
    QString type, fieldName;
    GetAttribute(u"type", type);
    GetAttribute(u"name", fieldName);
    // A field lacking its type or its name is left out; the rest of the element is passed over
    // either way.
    if (!type.isEmpty() && !fieldName.isEmpty()) map.Add(fieldName, type);
    return SkipElement();
}

int KmlReader::ReadSchema(const QString& /*name*/)
{
    QString schemaName, id;
    GetAttribute(u"name", schemaName);
    GetAttribute(u"id", id);
    KmlFieldMap map;
    if (ReadChildren([&] { return Is("SimpleField") && ReadSimpleField(currentName_, map) != 1 ? -1 : 1; }) !=
        1)
        return -1;
    // A schema written with an id only is known by it.
    if (!schemaName.isEmpty()) schemas.emplace(schemaName, map);
    // The schema is stored under both names, so an element named after either finds its fields. An
    // entry that already exists is kept.
    if (!id.isEmpty() && id != schemaName) schemas.emplace(id, map);
    return 1;
}

int KmlReader::ReadGroundOverlay(KmlFolder& container)
{
    KmlGroundOverlay overlay;
    overlay.parentId = container.id;
    // The container's name serves until the overlay gives its own, and that name in turn goes to a
    // container that has none.
    overlay.name = container.name;
    const int read = ReadChildren([&] {
        if (ReadRegionEdge(overlay.region)) return 1;
        // With the prefix removed, one set of comparisons serves both plain and "gx:" elements.
        QString local = currentName_;
        if (local.startsWith(QLatin1String("gx:"))) local = local.mid(3);
        if (NameIs(local, "name")) {
            overlay.name = ReadText().trimmed();
            if (container.name.isEmpty()) container.name = overlay.name;
        } else if (NameIs(local, "x") || NameIs(local, "y") || NameIs(local, "w") || NameIs(local, "h")) {
            const QString t = ReadText();
            // A blank value leaves the default of 0 in place.
            if (!t.trimmed().isEmpty()) {
                const int v = CrtParse::ToLong(QStringView(t), nullptr, 10);
                (NameIs(local, "x")   ? overlay.iconX
                 : NameIs(local, "y") ? overlay.iconY
                 : NameIs(local, "w") ? overlay.iconW
                                      : overlay.iconH) = v;
            }
        } else if (NameIs(local, "href")) {
            overlay.href = ResolveIconPath(ReadText());
        } else if (NameIs(local, "drawOrder")) {
            overlay.drawOrder = ValueInt();
        } else if (NameIs(local, "rotation")) {
            overlay.rotation = ValueReal();
        } else if (NameIs(local, "coordinates")) {
            const auto points = Coordinates(ReadText());
            // Only a list of exactly four corners is accepted. KML writes them counter-clockwise
            // from the lower left; corners 0, 1, 2, 3 go to slots 0, 3, 2, 1, which keeps the
            // first corner and turns the direction round.
            if (points.size() == 4) {
                overlay.quad[0] = points[0];
                overlay.quad[3] = points[1];
                overlay.quad[2] = points[2];
                overlay.quad[1] = points[3];
                overlay.hasQuad = 1;
            }
        }
        return 1;
    });
    if (read != 1) return read;
    // The container's value as known at this point; a visibility written after the overlay does
    // not reach it.
    overlay.visibility = container.visibility;
    groundOverlays.push_back(overlay);
    return 1;
}

int KmlReader::ReadScreenOverlay(KmlFolder& container)
{
    KmlScreenOverlay overlay;
    overlay.parentId = container.id;
    GetAttribute(u"id", overlay.id);
    const int read = ReadChildren([&] {
        if (Is("name")) {
            overlay.name = ReadText();
            if (container.name.isEmpty()) container.name = overlay.name;
        } else if (Is("href")) {
            overlay.href = ResolveIconPath(ReadText());
        } else if (Is("screenXY") || Is("overlayXY") || Is("size")) {
            KmlScreenOverlay& o = overlay;
            // Points at the four size fields unless the element is one of the other two, so the
            // attribute reads below serve all three. Values stay text, next to their units, and
            // are not converted here.
            QString* f[4] = {&o.sizeX, &o.sizeY, &o.sizeXUnits, &o.sizeYUnits};
            if (Is("screenXY"))
                f[0] = &o.screenX, f[1] = &o.screenY, f[2] = &o.screenXUnits, f[3] = &o.screenYUnits;
            if (Is("overlayXY"))
                f[0] = &o.overlayX, f[1] = &o.overlayY, f[2] = &o.overlayXUnits, f[3] = &o.overlayYUnits;
            GetAttribute(u"x", *f[0]);
            GetAttribute(u"y", *f[1]);
            GetAttribute(u"xunits", *f[2]);
            GetAttribute(u"yunits", *f[3]);
        } else if (Is("rotation")) {
            overlay.rotation = ValueReal();
        }
        return 1;
    });
    if (read != 1) return read;
    // Level of detail and region come from the container as read so far, not from elements inside
    // the overlay.
    overlay.minLodPixels = container.minLodPixels;
    overlay.maxLodPixels = container.maxLodPixels;
    overlay.region = container.region;
    screenOverlays.push_back(overlay);
    return 1;
}
