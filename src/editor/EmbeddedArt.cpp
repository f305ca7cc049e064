#include "EmbeddedArt.h"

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

        static std::optional<PngHeader> read (const juce::uint8* data, size_t size)
        {
            static const juce::uint8 signature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

            if (data == nullptr || size < 33 || memcmp (data, signature, 8) != 0 || memcmp (data + 12, "IHDR", 4) != 0)
                return {};

            PngHeader header;
            header.width = (int) bigEndian32 (data + 16);
            header.height = (int) bigEndian32 (data + 20);
            header.hasAlpha = (data[25] & 4) != 0;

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

    juce::Image decodePng (const juce::uint8* data, size_t size)
    {
        juce::MemoryInputStream in (data, size, false);
        return juce::PNGImageFormat().decodeImage (in);
    }

    /** The pixels of one embedded PNG, decoded on first read, whole or band by band. */
    class LazyArtPixelData final : public juce::ImagePixelData
    {
    public:
        struct Band
        {
            const juce::uint8* png;
            size_t size;
            int top, height;
        };

        LazyArtPixelData (const PngHeader& header, const juce::uint8* png, size_t pngSize, std::vector<Band> bandList)
            : juce::ImagePixelData (header.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, header.width, header.height),
              wholePng (png), wholePngSize (pngSize), bands (std::move (bandList)),
              pixelStride (header.hasAlpha ? 4 : 3),
              lineStride ((pixelStride * header.width + 3) & ~3),
              bandReady (bands.size())
        {
            if (! bands.empty())
            {
                // Reserved, not committed: the pages of rows never decoded stay untouched.
                bufferBytes = (size_t) lineStride * (size_t) height;
                auto* mapped = mmap (nullptr, bufferBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

                if (mapped == MAP_FAILED)
                    bands.clear();
                else
                    banded = static_cast<juce::uint8*> (mapped);
            }
        }

        ~LazyArtPixelData() override
        {
            if (banded != nullptr)
                munmap (banded, bufferBytes);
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

            if (banded == nullptr)
            {
                whole.getPixelData()->initialiseBitmapData (bitmap, x, y, mode);
            }
            else
            {
                const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
                bitmap.data = banded + offset;
                bitmap.size = bufferBytes - offset;
                bitmap.pixelFormat = pixelFormat;
                bitmap.lineStride = lineStride;
                bitmap.pixelStride = pixelStride;
            }

            if (mode != juce::Image::BitmapData::readOnly)
                sendDataChangeMessage();
        }

        juce::ImagePixelData::Ptr clone() override
        {
            juce::Image copy (pixelFormat, width, height, false, juce::SoftwareImageType());
            const juce::Image::BitmapData source (juce::Image (*this), juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData dest (copy, juce::Image::BitmapData::writeOnly);

            for (int row = 0; row < height; ++row)
                memcpy (dest.getLinePointer (row), source.getLinePointer (row), (size_t) (width * pixelStride));

            return copy.getPixelData();
        }

        std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

        int rowsDecoded() const
        {
            if (banded == nullptr)
                return wholeReady.load (std::memory_order_acquire) ? height : 0;

            int rows = 0;
            for (size_t i = 0; i < bands.size(); ++i)
                if (bandReady[i].load (std::memory_order_acquire))
                    rows += bands[i].height;
            return rows;
        }

    private:
        void decodeRows (int top, int bottom)
        {
            if (banded == nullptr)
            {
                if (wholeReady.load (std::memory_order_acquire))
                    return;

                const std::lock_guard<std::mutex> lock (decodeMutex);
                if (! wholeReady.load (std::memory_order_relaxed))
                {
                    whole = matching (decodePng (wholePng, wholePngSize), height);
                    wholeReady.store (true, std::memory_order_release);
                }
                return;
            }

            const auto bandHeight = bands.front().height;
            const auto last = juce::jlimit (0, (int) bands.size() - 1, (bottom - 1) / bandHeight);

            for (auto i = (size_t) juce::jlimit (0, (int) bands.size() - 1, top / bandHeight); i <= (size_t) last; ++i)
            {
                if (bandReady[i].load (std::memory_order_acquire))
                    continue;

                const std::lock_guard<std::mutex> lock (decodeMutex);
                if (bandReady[i].load (std::memory_order_relaxed))
                    continue;

                const auto& band = bands[i];
                const auto decoded = matching (decodePng (band.png, band.size), band.height);
                const juce::Image::BitmapData source (decoded, juce::Image::BitmapData::readOnly);

                for (int row = 0; row < band.height; ++row)
                    memcpy (banded + (size_t) (band.top + row) * (size_t) lineStride, source.getLinePointer (row),
                            (size_t) (width * pixelStride));

                bandReady[i].store (true, std::memory_order_release);
            }
        }

        /** The decoded pixels, or transparent ones of the promised size if the data let us down. */
        juce::Image matching (juce::Image decoded, int rows) const
        {
            if (decoded.isValid() && decoded.getFormat() == pixelFormat && decoded.getWidth() == width && decoded.getHeight() == rows)
                return decoded;

            return juce::Image (pixelFormat, width, rows, true, juce::SoftwareImageType());
        }

        const juce::uint8* wholePng;
        size_t wholePngSize;
        std::vector<Band> bands;
        const int pixelStride, lineStride;

        std::mutex decodeMutex;
        std::atomic<bool> wholeReady { false };
        juce::Image whole;
        std::vector<std::atomic<bool>> bandReady;
        juce::uint8* banded = nullptr;
        size_t bufferBytes = 0;
    };

    /** The bands of a table written by tools/artbands, if they cover exactly the image's rows. */
    std::vector<LazyArtPixelData::Band> readBandTable (const juce::uint8* data, size_t size, int imageHeight)
    {
        if (data == nullptr || size < 12 || memcmp (data, "VCB1", 4) != 0)
            return {};

        const auto bandHeight = (int) littleEndian32 (data + 4);
        const auto count = (size_t) littleEndian32 (data + 8);

        if (bandHeight <= 0 || count == 0 || (size_t) (imageHeight + bandHeight - 1) / (size_t) bandHeight != count)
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

            const auto top = (int) i * bandHeight;
            bands.push_back ({ data + pos, length, top, juce::jmin (bandHeight, imageHeight - top) });
            pos += length;
        }

        return bands;
    }
}

namespace EmbeddedArt
{
    juce::Image load (const void* png, int pngSize)
    {
        return loadBanded (png, pngSize, nullptr, 0);
    }

    juce::Image loadBanded (const void* png, int pngSize, const void* bandData, int bandsSize)
    {
        const auto* bytes = static_cast<const juce::uint8*> (png);
        const auto size = (size_t) juce::jmax (0, pngSize);
        const auto header = PngHeader::read (bytes, size);

        if (! header)
            return png != nullptr ? juce::ImageFileFormat::loadFrom (png, size) : juce::Image();

        auto bands = readBandTable (static_cast<const juce::uint8*> (bandData), (size_t) juce::jmax (0, bandsSize), header->height);
        return juce::Image (juce::ImagePixelData::Ptr (new LazyArtPixelData (*header, bytes, size, std::move (bands))));
    }

    int decodedRows (const juce::Image& image)
    {
        if (auto* lazy = dynamic_cast<const LazyArtPixelData*> (image.getPixelData()))
            return lazy->rowsDecoded();

        return -1;
    }
}
