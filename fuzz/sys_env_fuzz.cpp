// Damaged system-environment blocks and <SystemEnvParams> and
// <RenderParams> documents never crash their readers. The first byte picks
// the form; the rest is the block or the document.

#include <cstdint>
#include <vector>

#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_node.h"

namespace {

// Drawing parameters that also take a settings element.
class Reader : public RenderParams {
public:
    QemSysEnv env;
    int ReadXmlElement(ZuXmlElement* e, QemBaseParser* parser) override
    {
        if (env.ReadXml(e)) return 1;
        return RenderParams::ReadXmlElement(e, parser);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    std::vector<uint8_t> store(data + 1, data + size);
    store.push_back(0);
    ZuMemFile file(store.data(), store.size() - 1, 0, false);
    if (data[0] % 2 == 0) {
        QemSysEnv env;
        if (env.ReadBlock(&file, static_cast<int64_t>(size - 1))) {
            QemSysEnv again;
            const QByteArray bytes = env.ToBytes();
            again.FromBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
        }
        return 0;
    }
    Reader reader;
    reader.LoadXml(&file, 0, nullptr, nullptr);
    return 0;
}
