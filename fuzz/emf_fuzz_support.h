#pragma once
// Shared by the metafile player fuzz targets: the input read as a metafile.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/gfx/enh_metafile.h"

namespace fuzz {

// The input's bytes as an enhanced metafile (null when they are none),
// deleted with the holder. The offscreen application the players draw
// with is started first.
class InputMetafile {
public:
    InputMetafile(const uint8_t* data, size_t size)
    {
        StartGui();
        mf_ = SetEnhMetaFileBits(static_cast<UINT>(size), data);
    }
    ~InputMetafile()
    {
        if (mf_) DeleteEnhMetaFile(mf_);
    }
    InputMetafile(const InputMetafile&) = delete;
    InputMetafile& operator=(const InputMetafile&) = delete;
    HENHMETAFILE get() const { return mf_; }

private:
    HENHMETAFILE mf_ = nullptr;
};

}  // namespace fuzz
