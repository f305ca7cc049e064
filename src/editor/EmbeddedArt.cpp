#include "EmbeddedArt.h"
#include "controls/FreedMemory.h"

#include <png.h>
#include <zstd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <sys/mman.h>

namespace
{
    juce::uint32 bigEndian32 (const juce::uint8* p)       { return juce::ByteOrder::bigEndianInt (p); }
    juce::uint32 littleEndian32 (const juce::uint8* p)    { return juce::ByteOrder::littleEndianInt (p); }

    /** Size and alpha of a PNG from its header, as JUCE's decoder will report them: alpha when
        the colour type has it or a transparency chunk comes before the pixels. */
    struct PngHeader
    {
        int width = 0, height = 0;
        bool hasAlpha = false;
        bool interlaced = false;

        static std::optional<PngHeader> read (const juce::uint8* data, size_t size)
        {
            static const juce::uint8 signature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

            if (data == nullptr || size < 33 || memcmp (data, signature, 8) != 0 || memcmp (data + 12, "IHDR", 4) != 0)
                return {};

            PngHeader header;
            header.width = (int) bigEndian32 (data + 16);
            header.height = (int) bigEndian32 (data + 20);
            header.hasAlpha = (data[25] & 4) != 0;
            header.interlaced = data[28] != 0;

            if (header.width <= 0 || header.height <= 0 || header.width > 65536 || header.height > 65536)
                return {};

            for (size_t pos = 8; pos + 8 <= size;)
            {
                const auto length = (size_t) bigEndian32 (data + pos);
                const auto* type = data + pos + 4;

                if (memcmp (type, "IDAT", 4) == 0)
                    break;

                if (memcmp (type, "tRNS", 4) == 0)
                    header.hasAlpha = true;

                pos += 12 + length;
            }

            return header;
        }
    };

    juce::Image decodePngWithJuce (const juce::uint8* data, size_t size)
    {
        juce::MemoryInputStream in (data, size, false);
        return juce::PNGImageFormat().decodeImage (in);
    }

    struct PngSource
    {
        const juce::uint8* data;
        size_t size, position = 0;
    };

    void readPngBytes (png_structp png, png_bytep out, png_size_t length)
    {
        auto& source = *static_cast<PngSource*> (png_get_io_ptr (png));

        if (length > source.size - source.position)
            png_error (png, "truncated");

        memcpy (out, source.data + source.position, length);
        source.position += length;
    }

    void ignorePngWarning (png_structp, png_const_charp) {}

    /** Decodes rows [firstRow, firstRow + rowCount) of a non-interlaced PNG row by row straight
        into rows of pixels in JUCE's layout, converting each pixel exactly as JUCE's own PNG
        decoder does (the same libpng transforms, then PixelARGB::setARGB and premultiply), without
        its two whole-image buffers. False when the data is not such a PNG of this size; the rows
        may then be partly written. */
    bool decodePngInto (const juce::uint8* data, size_t size, juce::uint8* dest, int lineStride,
                        int width, int height, bool hasAlpha, int firstRow, int rowCount)
    {
        PngSource source { data, size };
        png_structp png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignorePngWarning);
        png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;
        std::vector<juce::uint8> row ((size_t) width * 4);
        bool decoded = false;

        if (info != nullptr && setjmp (png_jmpbuf (png)) == 0)
        {
            png_set_read_fn (png, &source, readPngBytes);
            png_read_info (png, info);

            png_uint_32 w = 0, h = 0;
            int bitDepth = 0, colourType = 0, interlace = 0;
            png_get_IHDR (png, info, &w, &h, &bitDepth, &colourType, &interlace, nullptr, nullptr);

            if ((int) w == width && (int) h == height && interlace == PNG_INTERLACE_NONE
                 && firstRow >= 0 && rowCount >= 0 && firstRow <= height - rowCount)
            {
                if (bitDepth == 16)
                    png_set_strip_16 (png);
                if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8)
                    png_set_expand (png);
                if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
                    png_set_gray_to_rgb (png);
                if (png_get_valid (png, info, PNG_INFO_tRNS))
                    png_set_expand (png);

                png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
                png_read_update_info (png, info);

                for (int y = 0; y < firstRow; ++y)
                    png_read_row (png, row.data(), nullptr);

                for (int y = 0; y < rowCount; ++y)
                {
                    png_read_row (png, row.data(), nullptr);
                    const auto* src = row.data();
                    auto* line = dest + (size_t) y * (size_t) lineStride;

                    for (int x = 0; x < width; ++x, src += 4)
                    {
                        if (hasAlpha)
                        {
                            auto* pixel = reinterpret_cast<juce::PixelARGB*> (line + x * 4);
                            pixel->setARGB (src[3], src[0], src[1], src[2]);
                            pixel->premultiply();
                        }
                        else
                        {
                            reinterpret_cast<juce::PixelRGB*> (line + x * 3)->setARGB (0, src[0], src[1], src[2]);
                        }
                    }
                }

                decoded = true;
            }
        }

        png_destroy_read_struct (png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr, nullptr);
        return decoded;
    }

    /** The pixels of one embedded PNG, decoded on first read, whole or band by band, into memory
        mapped for them alone: rows never decoded take no memory, and released ones go back to the
        system at once. */
    class LazyArtPixelData final : public juce::ImagePixelData
    {
    public:
        /** Rows [top, top + height) of the image, stored as one PNG or as premultiplied pixels
            compressed with zstd. */
        struct Band
        {
            const juce::uint8* data;
            size_t size;
            int top, height;
            bool premultipliedZstd = false;
        };

        /** Without bands, the whole image is one band: the image's own PNG. Null when the memory
            for its pixels cannot be mapped. */
        static juce::ImagePixelData::Ptr create (const PngHeader& header, const juce::uint8* png, size_t pngSize,
                                                 std::vector<Band> bandList)
        {
            juce::ImagePixelData::Ptr data (new LazyArtPixelData (header, png, pngSize, std::move (bandList)));
            return static_cast<LazyArtPixelData*> (data.get())->pixels != nullptr ? data : nullptr;
        }

        ~LazyArtPixelData() override
        {
            if (pixels != nullptr)
                munmap (pixels, bufferBytes);
        }

        std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
        {
            decodeRows (0, height);
            sendDataChangeMessage();
            return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
        }

        void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
        {
            decodeRows (y, y + juce::jmax (1, bitmap.height));

            const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
            bitmap.data = pixels + offset;
            bitmap.size = bufferBytes - offset;
            bitmap.pixelFormat = pixelFormat;
            bitmap.lineStride = lineStride;
            bitmap.pixelStride = pixelStride;

            if (mode != juce::Image::BitmapData::readOnly)
                sendDataChangeMessage();
        }

        juce::ImagePixelData::Ptr clone() override
        {
            decodeRows (0, height);
            juce::Image copy (pixelFormat, width, height, false, juce::SoftwareImageType());
            juce::Image::BitmapData dest (copy, juce::Image::BitmapData::writeOnly);

            for (int row = 0; row < height; ++row)
                memcpy (dest.getLinePointer (row), pixels + (size_t) row * (size_t) lineStride, (size_t) (width * pixelStride));

            return copy.getPixelData();
        }

        std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

        /** Gives the pages of a large image decoded whole back to the system; filmstrips and small
            pictures (cheaper kept than decoded again at the next rescale) keep theirs. */
        void releaseWhole()
        {
            constexpr size_t smallestReleased = 1 << 20;

            if (bands.size() != 1 || bufferBytes < smallestReleased || ! bandReady[0].load (std::memory_order_acquire))
                return;

            const std::lock_guard<std::mutex> lock (decodeMutex);
            bandReady[0].store (false, std::memory_order_release);
            madvise (pixels, bufferBytes, MADV_DONTNEED);
        }

        int rowsDecoded() const
        {
            int rows = 0;
            for (size_t i = 0; i < bands.size(); ++i)
                if (bandReady[i].load (std::memory_order_acquire))
                    rows += bands[i].height;
            return rows;
        }

    private:
        LazyArtPixelData (const PngHeader& header, const juce::uint8* png, size_t pngSize, std::vector<Band> bandList)
            : juce::ImagePixelData (header.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, header.width, header.height),
              wholePng (png), wholePngSize (pngSize), interlaced (header.interlaced),
              bands (bandList.empty() ? std::vector<Band> { { png, pngSize, 0, header.height } } : std::move (bandList)),
              pixelStride (header.hasAlpha ? 4 : 3),
              lineStride ((pixelStride * header.width + 3) & ~3),
              bufferBytes ((size_t) lineStride * (size_t) header.height),
              bandReady (bands.size())
        {
            // Reserved, not committed: pages are only backed once a band is written into them.
            if (auto* mapped = mmap (nullptr, bufferBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                mapped != MAP_FAILED)
                pixels = static_cast<juce::uint8*> (mapped);
        }

        void decodeRows (int top, int bottom)
        {
            const auto bandHeight = bands.front().height;
            const auto count = (int) bands.size();
            const auto last = juce::jlimit (0, count - 1, (bottom - 1) / bandHeight);

            for (auto i = juce::jlimit (0, count - 1, top / bandHeight); i <= last; ++i)
            {
                auto& ready = bandReady[(size_t) i];

                if (ready.load (std::memory_order_acquire))
                    continue;

                const std::lock_guard<std::mutex> lock (decodeMutex);

                if (! ready.load (std::memory_order_relaxed))
                {
                    decodeBand (bands[(size_t) i]);
                    ready.store (true, std::memory_order_release);
                }
            }
        }

        void decodeBand (const Band& band)
        {
            const auto* source = decodeBandPixels (band);

            // Decoded rows are not read from their compressed form again until they are released.
            FreedMemory::dropEmbeddedPages (source, source == wholePng ? wholePngSize : band.size);
        }

        /** Decodes a band's rows; returns the data it read them from. */
        const juce::uint8* decodeBandPixels (const Band& band)
        {
            auto* rows = pixels + (size_t) band.top * (size_t) lineStride;
            const auto bytes = (size_t) lineStride * (size_t) band.height;
            const auto hasAlpha = pixelFormat == juce::Image::ARGB;

            if (band.premultipliedZstd)
            {
                if (hasAlpha && lineStride == width * 4 && ZSTD_decompress (rows, bytes, band.data, band.size) == bytes)
                    return band.data;
            }
            else if (band.data != wholePng
                      && decodePngInto (band.data, band.size, rows, lineStride, width, band.height, hasAlpha, 0, band.height))
            {
                return band.data;
            }

            // The band's own form failed (or there is none): its rows from the image's own PNG.
            if (decodePngInto (wholePng, wholePngSize, rows, lineStride, width, height, hasAlpha, band.top, band.height))
                return wholePng;

            // Not a PNG the row decoder takes (an interlaced one): JUCE's decoder, then a copy;
            // transparent rows if the data lets us down. JUCE's decoder is kept from damaged data:
            // JUCE 7.0.5's PNG error handler does not return safely, so a bad chunk crashes it.
            const auto decoded = interlaced ? decodePngWithJuce (wholePng, wholePngSize) : juce::Image();
            const bool fits = decoded.isValid() && decoded.getFormat() == pixelFormat
                              && decoded.getWidth() == width && decoded.getHeight() == height;

            for (int row = 0; row < band.height; ++row)
                memset (rows + (size_t) row * (size_t) lineStride, 0, (size_t) lineStride);

            if (fits)
            {
                const juce::Image::BitmapData source (decoded, juce::Image::BitmapData::readOnly);

                for (int row = 0; row < band.height; ++row)
                    memcpy (rows + (size_t) row * (size_t) lineStride, source.getLinePointer (band.top + row),
                            (size_t) (width * pixelStride));
            }

            return wholePng;
        }

        const juce::uint8* wholePng;
        const size_t wholePngSize;
        const bool interlaced;
        const std::vector<Band> bands;
        const int pixelStride, lineStride;
        const size_t bufferBytes;
        juce::uint8* pixels = nullptr;

        std::mutex decodeMutex;
        std::vector<std::atomic<bool>> bandReady;
    };

    /** The bands of a table written by tools/artbands, if they cover exactly the image's rows:
        PNG bands ("VCB1") or one band of premultiplied pixels ("VCR1"). */
    std::vector<LazyArtPixelData::Band> readBandTable (const juce::uint8* data, size_t size, int imageWidth, int imageHeight)
    {
        if (data == nullptr || size < 12)
            return {};

        if (memcmp (data, "VCR1", 4) == 0)
        {
            if ((int) littleEndian32 (data + 4) != imageWidth || (int) littleEndian32 (data + 8) != imageHeight)
                return {};

            return { { data + 12, size - 12, 0, imageHeight, true } };
        }

        if (memcmp (data, "VCB1", 4) != 0)
            return {};

        const auto bandHeight = (juce::int64) littleEndian32 (data + 4);
        const auto count = (size_t) littleEndian32 (data + 8);

        if (bandHeight <= 0 || count == 0 || (size_t) ((imageHeight + bandHeight - 1) / bandHeight) != count)
            return {};

        std::vector<LazyArtPixelData::Band> bands;
        size_t pos = 12;

        for (size_t i = 0; i < count; ++i)
        {
            if (pos + 4 > size)
                return {};

            const auto length = (size_t) littleEndian32 (data + pos);
            pos += 4;

            if (length > size - pos)
                return {};

            const auto top = (int) ((juce::int64) i * bandHeight);
            bands.push_back ({ data + pos, length, top, (int) juce::jmin (bandHeight, (juce::int64) (imageHeight - top)) });
            pos += length;
        }

        return bands;
    }
}

namespace EmbeddedArt
{
    juce::Image load (const void* png, int pngSize, const void* bandData, int bandsSize)
    {
        const auto* bytes = static_cast<const juce::uint8*> (png);
        const auto size = (size_t) juce::jmax (0, pngSize);
        const auto header = PngHeader::read (bytes, size);

        if (! header)
            return png != nullptr ? juce::ImageFileFormat::loadFrom (png, size) : juce::Image();

        auto bands = readBandTable (static_cast<const juce::uint8*> (bandData), (size_t) juce::jmax (0, bandsSize),
                                    header->width, header->height);

        // Reading the table touched every band's pages; none is needed before its rows are drawn.
        FreedMemory::dropEmbeddedPages (bandData, (size_t) juce::jmax (0, bandsSize));

        // Without address space for its pixels the picture is left out (a null image draws
        // nothing): decoding it otherwise would need more memory still.
        if (auto lazy = LazyArtPixelData::create (*header, bytes, size, std::move (bands)))
            return juce::Image (std::move (lazy));

        return {};
    }

    void releasePixels (const juce::Image& image)
    {
        if (auto* lazy = dynamic_cast<LazyArtPixelData*> (image.getPixelData()))
            lazy->releaseWhole();
    }

    int decodedRows (const juce::Image& image)
    {
        if (auto* lazy = dynamic_cast<const LazyArtPixelData*> (image.getPixelData()))
            return lazy->rowsDecoded();

        return -1;
    }
}
