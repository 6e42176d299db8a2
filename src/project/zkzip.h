#pragma once

#include <memory>

#include <zip.h>

// Owners of libzip handles. An archive owned here is discarded (nothing written)
// unless zip_close succeeded and the pointer was released.
struct ZKZipArchiveDiscard
{
    void operator()(zip_t *archive) const
    {
        if (archive)
            zip_discard(archive);
    }
};
using ZKZipArchivePtr = std::unique_ptr<zip_t, ZKZipArchiveDiscard>;

struct ZKZipFileClose
{
    void operator()(zip_file_t *file) const
    {
        if (file)
            zip_fclose(file);
    }
};
using ZKZipFilePtr = std::unique_ptr<zip_file_t, ZKZipFileClose>;

struct ZKZipSourceFree
{
    void operator()(zip_source_t *source) const
    {
        if (source)
            zip_source_free(source);
    }
};
using ZKZipSourcePtr = std::unique_ptr<zip_source_t, ZKZipSourceFree>;
