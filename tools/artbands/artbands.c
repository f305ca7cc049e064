/*  Stores embedded PNG art again in forms the plug-in decodes faster, pixels unchanged:

        artbands SOURCE.png BAND_HEIGHT OUTPUT   a filmstrip cut into bands of whole rows, each a
                                                 PNG of its own, so only the frames drawn decode:
                                                 "VCB1", the band height and the band count, then
                                                 for each band from the top its byte size and its
                                                 PNG bytes;
        artbands SOURCE.png raw OUTPUT           a large picture as the premultiplied pixels JUCE
                                                 keeps in memory (bytes B, G, R, A), compressed
                                                 with zstd: "VCR1", width, height, then the frame.

    Numbers are 32-bit little-endian. */

#include <png.h>
#include <zstd.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void write_u32 (FILE* out, uint32_t value)
{
    const unsigned char bytes[4] = { (unsigned char) value, (unsigned char) (value >> 8),
                                     (unsigned char) (value >> 16), (unsigned char) (value >> 24) };
    fwrite (bytes, 1, 4, out);
}

/* JUCE's PixelARGB::premultiply, byte for byte. */
static int write_raw (FILE* out, const png_image* source, png_bytep pixels, size_t stride)
{
    const size_t bytes = (size_t) source->width * source->height * 4;
    unsigned char* premultiplied = malloc (bytes);

    if (premultiplied == NULL)
        return 1;

    for (size_t y = 0; y < source->height; ++y)
    {
        for (size_t x = 0; x < source->width; ++x)
        {
            const png_bytep p = pixels + y * stride + x * 4;
            unsigned char* q = premultiplied + (y * source->width + x) * 4;
            const unsigned a = p[3];
            unsigned r = p[0], g = p[1], b = p[2];

            if (a == 0)
                r = g = b = 0;
            else if (a < 0xff)
            {
                r = (r * a + 0x7f) >> 8;
                g = (g * a + 0x7f) >> 8;
                b = (b * a + 0x7f) >> 8;
            }

            q[0] = (unsigned char) b;
            q[1] = (unsigned char) g;
            q[2] = (unsigned char) r;
            q[3] = (unsigned char) a;
        }
    }

    const size_t bound = ZSTD_compressBound (bytes);
    void* compressed = malloc (bound);
    const size_t size = compressed != NULL ? ZSTD_compress (compressed, bound, premultiplied, bytes, 19) : 0;

    if (compressed == NULL || ZSTD_isError (size))
        return 1;

    fwrite ("VCR1", 1, 4, out);
    write_u32 (out, source->width);
    write_u32 (out, source->height);
    fwrite (compressed, 1, size, out);
    free (compressed);
    free (premultiplied);
    return 0;
}

int main (int argc, char** argv)
{
    const int raw = argc == 4 && strcmp (argv[2], "raw") == 0;

    if (argc != 4 || (! raw && atoi (argv[2]) <= 0))
    {
        fprintf (stderr, "usage: artbands SOURCE.png BAND_HEIGHT|raw OUTPUT\n");
        return 2;
    }

    png_image source;
    memset (&source, 0, sizeof source);
    source.version = PNG_IMAGE_VERSION;

    if (! png_image_begin_read_from_file (&source, argv[1]))
    {
        fprintf (stderr, "artbands: %s: %s\n", argv[1], source.message);
        return 1;
    }

    source.format = PNG_FORMAT_RGBA;
    const size_t stride = PNG_IMAGE_ROW_STRIDE (source);
    png_bytep pixels = malloc (PNG_IMAGE_BUFFER_SIZE (source, stride));

    if (pixels == NULL || ! png_image_finish_read (&source, NULL, pixels, 0, NULL))
    {
        fprintf (stderr, "artbands: %s: %s\n", argv[1], source.message);
        return 1;
    }

    FILE* out = fopen (argv[3], "wb");

    if (out == NULL)
    {
        perror (argv[3]);
        return 1;
    }

    if (raw)
    {
        if (write_raw (out, &source, pixels, stride) != 0)
        {
            fprintf (stderr, "artbands: %s: cannot compress\n", argv[1]);
            return 1;
        }

        free (pixels);
        return fclose (out) == 0 ? 0 : 1;
    }

    const uint32_t bandHeight = (uint32_t) atoi (argv[2]);
    const uint32_t bands = (source.height + bandHeight - 1) / bandHeight;

    fwrite ("VCB1", 1, 4, out);
    write_u32 (out, bandHeight);
    write_u32 (out, bands);

    for (uint32_t b = 0; b < bands; ++b)
    {
        png_image band = source;
        band.opaque = NULL;
        band.height = (b + 1) * bandHeight <= source.height ? bandHeight : source.height - b * bandHeight;
        const png_bytep rows = pixels + (size_t) b * bandHeight * stride;

        png_alloc_size_t size = 0;
        if (! png_image_write_get_memory_size (band, size, 0, rows, 0, NULL))
        {
            fprintf (stderr, "artbands: band %u: %s\n", b, band.message);
            return 1;
        }

        void* encoded = malloc (size);
        if (encoded == NULL || ! png_image_write_to_memory (&band, encoded, &size, 0, rows, 0, NULL))
        {
            fprintf (stderr, "artbands: band %u: %s\n", b, band.message);
            return 1;
        }

        write_u32 (out, (uint32_t) size);
        fwrite (encoded, 1, size, out);
        free (encoded);
    }

    free (pixels);
    return fclose (out) == 0 ? 0 : 1;
}
