// Line-symbol definition files of any content never crash the reader, and
// whatever it takes in is written out and read back into as many lists,
// symbols, strokes, parts and user figures.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/sym/line_symbol.h"
#include "fuzz/sym_fuzz_support.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_writer.h"

namespace {

// The shape of what was read: counts down to the user points.
std::vector<size_t> Shape(const CLineSymbol& s)
{
    std::vector<size_t> out{size_t(s.GetListCount())};
    for (int i = 0; i < s.GetListCount(); ++i) {
        const SYMLIST& l = *s.GetList(i);
        out.push_back(l.Symdefs.size());
        for (const SYMDEF& d : l.Symdefs) {
            out.push_back(d.Parts.size());
            out.push_back(d.Strokes.size());
            for (const SLINE& line : d.Strokes)
                out.insert(out.end(), {line.Parts.size(), line.STP.size(), line.EDP.size(), line.RPT.size(),
                                       line.LIN.size(), line.ETC.size()});
        }
        out.push_back(l.UserPhases.size());
        for (const USRPHASE& p : l.UserPhases) {
            for (const USRLINE& u : p.Lines) out.push_back(u.Points.size());
            for (const USRCIRCLE& c : p.Circles) out.push_back(c.Points.size());
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CLineSymbol symbols;
    fuzz::LoadSymbols(symbols, data, size);

    ZuMemFile out;
    {
        ZuXmlWriter writer;
        writer.SetFile(&out);
        writer.WriteDeclaration();
        symbols.WriteXml(&writer, 0, nullptr);
    }
    const uint64_t length = out.GetLength();
    std::vector<uint8_t> again(out.GetBuffer(), out.GetBuffer() + length);
    again.push_back(0);
    ZuMemFile back(again.data(), length, 0, false);
    CLineSymbol reread;
    reread.LoadXml(&back, 0, nullptr, nullptr);
    if (Shape(symbols) != Shape(reread)) std::abort();
    return 0;
}
