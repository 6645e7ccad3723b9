#pragma once
// Japanese administrative place names and their codes for the calculator's
// GyCode, GyName and GyCodeX: the 47 prefectures (JIS X 0401), the
// designated cities with the code ranges of their wards (JIS X 0402 without
// the check digit), a municipality table and a cache of resolved names.
// One process-wide table; user-interface thread only.
#include <cstdint>
#include <map>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

struct DesignatedCity {
    int32_t code;
    int32_t end;  // a ward code w belongs to the city when code <= w < end
    const char16_t* name;
};

class PlaceNameTable {
public:
    static PlaceNameTable& Instance();

    // The code of a prefecture, designated city or listed municipality
    // (prefecture name first or not); 0 when none.
    int32_t Lookup(const QString& name);
    // 1 and the name (cut to size - 1), or 0 and an empty buffer.
    int GetName(int32_t code, char16_t* buffer, int size) const;
    // The designated city whose ward range holds the code, else the code.
    int32_t GetCityCode(int32_t code) const;
    static const DesignatedCity* FindDesignatedCity(int32_t code);
    // The name at a pool offset; null when the offset holds none.
    const char16_t* GetPoolName(int32_t offset) const;

    // Adds a municipality (prefecture code * 1000 + number) and its name;
    // false when the pool is full.
    bool AddMunicipality(int32_t code, const QString& name);

    // A municipality list in UTF-8 (a byte-order mark allowed), one row a
    // line: "code,name" or "code,prefecture,name[,...]", fields optionally
    // in double quotes, lines starting with '#' and blank lines ignored.
    // The code is the five-digit local government code (JIS X 0402), or the
    // six-digit one whose check digit must then be right. Rows without a
    // municipality name, with a code outside prefectures 1-47 or with a
    // municipality number of 0 are skipped.
    struct Municipality {
        int32_t code;
        QString name;
    };
    static std::vector<Municipality> ParseMunicipalities(const QByteArray& bytes);
    // Adds the rows of such a list (the setting "SystemEnvMgr"/
    // "PlaceNameFile" names one, read when the table is first used);
    // answers the rows taken, up to the pool's room.
    int LoadMunicipalities(const QByteArray& bytes);

private:
    PlaceNameTable();

    struct Row {
        int32_t code;
        int32_t offset;
    };
    std::vector<Row> municipalities_;
    std::vector<char16_t> pool_;
    int32_t used_ = 0;
    std::map<int32_t, int32_t> codes_;  // code -> pool offset
    std::map<QString, int32_t> cache_;
};
