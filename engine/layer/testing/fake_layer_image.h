/*
 * Answers load and save requests from two switches and logs the paths, without touching a file.
 * Switches and logs are shared by all instances, so a test can steer and inspect an image it
 * reaches only through the base class.
 */
#pragma once
// A background image for tests: remembers what it was asked to load and
// holds "pixels" once a load succeeded.

#include <memory>

#include <QtCore/QStringList>

#include "engine/base/qem_base.h"
#include "engine/layer/layer_services.h"

class FakeLayerImage : public QemLayerImage {
public:
    static std::unique_ptr<QemLayerImage> Make() { return std::make_unique<FakeLayerImage>(); }
    // Restores the shared state only, which otherwise carries over into the next test; base,
    // hasDib and frame belong to each instance.
    static void Reset()
    {
        loadable = true;
        savable = true;
        loadedPaths.clear();
        savedPaths.clear();
    }

    QemBase* GetImageBase() override { return &base; }
    bool HasDib() const override { return hasDib; }
    int LoadImage(const QString& path, int* code, ZuProgress*) override
    {
        loadedPaths << path;
        // A failed load also drops pixels held from an earlier one.
        hasDib = loadable;
        base.SetModified(true);
        if (code) *code = loadable ? 0 : 2;
        return loadable ? 1 : 0;
    }
    int SaveImage(const QString& path, int* code, ZuProgress*) override
    {
        savedPaths << path;
        if (code) *code = savable ? 0 : 103;
        return savable ? 1 : 0;
    }
    void SetFrameRecord(const CoordInfoRecord& record) override
    {
        frame = record;
        base.SetModified(true);
    }

    static inline bool loadable = true;
    static inline bool savable = true;
    static inline QStringList loadedPaths;
    static inline QStringList savedPaths;
    QemBase base;
    bool hasDib = false;
    CoordInfoRecord frame;
};
