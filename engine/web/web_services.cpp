#include "engine/web/web_services.h"

#include "engine/base/qem_class_registry.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/qem_wai.h"
#include "engine/web/qem_waline.h"
#include "engine/web/qem_wimage.h"
#include "engine/web/qem_wms_client.h"
#include "engine/web/qem_wmts_client.h"
#include "engine/web/zu_http_client.h"
#include "engine/web/zu_http_request.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image_file.h"

namespace {

// The project's WMS and WMTS layers (sections 39 and 43): one definition
// document each.
const QemMgr::WmsClientOps kWmsOps = {
    []() -> QemWMSclient* { return new QemWMSclient; },
    [](QemWMSclient* client, QIODevice* file, int64_t length) { return client->ReadXml(file, length); },
    [](const QemWMSclient* client, QIODevice* file) { return client->WriteXml(file); },
    [](QemWMSclient* client) { delete client; },
};

const QemMgr::WmtsClientOps kWmtsOps = {
    []() -> QemWMTSclient* { return new QemWMTSclient; },
    [](QemWMTSclient* client, QIODevice* file, int64_t length) { return client->ReadXml(file, length); },
    [](const QemWMTSclient* client, QIODevice* file) { return client->WriteXml(file); },
    [](QemWMTSclient* client) { delete client; },
};

std::shared_ptr<NetHttpSession> MakeHttpSession() { return std::make_shared<ZuHttpRequest>(); }

}  // namespace

void InstallEngineWebServices()
{
    // The HTTP kinds of network source; the TCP kind stays as installed.
    NetSourceServices net = GetNetSourceServices();
    net.makeSession = &MakeHttpSession;
    net.readFile = &ZuHttpClient::ReadFile;
    SetNetSourceServices(net);
    QemMgr::SetWmsClientOps(&kWmsOps);
    QemMgr::SetWmtsClientOps(&kWmtsOps);
    QemClassRegistry::Register(QStringLiteral("QemWai"), 1, &QemWai::CreateObject);
    QemClassRegistry::Register(QStringLiteral("QemWaLine"), 1, &QemWaLine::CreateObject);
    QemClassRegistry::Register(QStringLiteral("QemCJBK"), 1, &QemCJBK::CreateObject);
    // The tiled ".wnai" images: the background layers' region reads and the
    // raster description reader's header look-up.
    SetWideImageMaker([]() -> std::unique_ptr<QemWideImage> { return std::make_unique<QemWImage>(); });
    QemSetWImageOpener(&QemOpenWImageInfo);
}
