#pragma once
// The national mapping service's tile grids as the tile painters name
// them: the mesh grid (square cells of 7.5 x level arc-seconds, 300 pixels
// wide, rows as high as the latitude stretches them), the file, cache and
// address of a mesh tile, the caption naming the tiles shown, and the texts
// of a mesh-tile data set kept on disk.

#include <cstdint>

#include <QtCore/QByteArray>

#include <QtCore/QString>

#include "util/gfx/zu_dib.h"

class QemCJBK;

// The side of a mesh tile in arc-seconds: 7.5 x level, 3 at level 0.
double MeshTileSide(int level);
// The pixel height of mesh row r (its south edge r x side seconds north of
// the equator): 300 / cos(latitude), truncated, or rounded half away from
// zero.
int MeshRowHeight(int64_t row, double sideSeconds, bool rounded = false);
// The code of a grid index: hundredths of an arc-second of its edge.
int64_t MeshTileCode(int64_t index, double sideSeconds);

// The 40 lower-case hex digits of the SHA-1 of the text's UTF-16LE units.
QString TileCacheHash(const QString& text);

// A downloaded tile: written whole under its cache name (never a half
// tile, never through a planted link), decoded and kept in the memory
// cache, which owns it. Null when it does not decode.
const BITMAPINFOHEADER* KeepDownloadedTile(QemCJBK* cj, const QString& cacheName, const QByteArray& bytes,
                                           bool jpeg, int32_t* transparency);

// Where a mesh tile lives: its path under the base folder (the local form),
// its cache file (the level's folder + the hash of the path) and its
// address under the mesh data base URL.
struct MeshTileFiles {
    QString path;
    QString cacheFolder;
    QString cacheName;
    QString url;
};
// base and urlBase end in their separators; sub may be empty.
MeshTileFiles MakeMeshTileFiles(const QString& base, const QString& urlBase, int level, int64_t column,
                                int64_t row, const QString& folder, const QString& sub, const QString& name,
                                const QString& extension);

// The address the mesh tiles are fetched under (`CJBK`/`MeshDataUrl`).
QString MeshDataBaseUrl();

// The caption of the tiles shown (with its prefix), or empty: the layer's
// title, the level last addressed, whether the layer's map kind is a mesh
// kind and the display mode's tile kind.
QString CjTileCaption(const QString& title, int level, bool meshKind, int tileKind);

// The texts of a mesh-tile data set on disk for a data-set code and a mesh
// level m; false when the code has no set at that level (codes other than
// 1-4 give true with empty texts). `rounded`: its rows are rounded.
bool MeshDataSetTexts(int code, int m, QString& folder, QString& name, QString& sub, QString& extension,
                      bool* rounded);

// The image resources of the tile painters (the blank tile "BLANKTILE" of
// type "IMAGEPNG"), found in the program's resource modules through the
// look-up the program installs at start-up; without one there are none.
using TileResourceLookup = QByteArray (*)(const QString& name, const QString& type);
void SetTileResourceLookup(TileResourceLookup lookup);

// A PNG resource decoded for drawing as it is; `dib` stays null when the
// resource is missing or does not decode.
class ResourcePng {
public:
    explicit ResourcePng(const QString& name);
    ZuDibPtr dib;
};

// One element of a cache path made from a map id or an extension: kept
// when it is a plain name ([A-Za-z0-9._-], not "." or ".."), else empty.
QString SafePathElement(const QString& text);
// A tile extension the caches accept (".png", ".jpg", ".jpeg", ".webp"),
// lower-cased, else empty.
QString SafeTileExtension(const QString& text);

// The cache folder of a catalogue map id: "std-1" and "std-2" share "std";
// an id without a number above 0 after its first "-" is kept whole.
QString XyzMapFolder(const QString& id);
