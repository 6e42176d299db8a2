#pragma once

#include <sndfile.h>

#include <memory>

// Owner of a libsndfile handle: closes it once, on every path.
struct ZKSndFileCloser
{
    void operator()(SNDFILE *file) const noexcept
    {
        if (file)
            sf_close(file);
    }
};

using ZKSndFilePtr = std::unique_ptr<SNDFILE, ZKSndFileCloser>;
