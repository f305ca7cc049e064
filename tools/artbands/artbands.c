/*  Stores embedded PNG art again in forms the plug-in decodes faster, pixels unchanged:

        artbands SOURCE.png BAND_HEIGHT OUTPUT   a filmstrip cut into bands of whole rows, each a
                                                 PNG of its own, so only the frames drawn decode:
                                                 "VCB1", the band height and the band count, then
                                                 for each band from the top its byte size and its
                                                 PNG bytes;
        artbands SOURCE.png raw OUTPUT           a large picture as the premultiplied pixels JUCE
                                                 keeps in memory (bytes B, G, R, A), compressed
                                                 with zstd: "VCR1", width, height, then the frame.

    Numbers are 32-bit little-endian. OUTPUT appears only once complete: it is written beside
    itself under another name and renamed, so an interrupted run leaves no short file behind. */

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

/* The filmstrip cut into bands of whole rows, each a PNG of its own. */
static int write_bands (FILE* out, const png_image* source, png_bytep pixels, size_t stride, uint32_t bandHeight)
{
    const uint32_t bands = (source->height + bandHeight - 1) / bandHeight;

    fwrite ("VCB1", 1, 4, out);
    write_u32 (out, bandHeight);
    write_u32 (out, bands);

    for (uint32_t b = 0; b < bands; ++b)
    {
        png_image band = *source;
        band.opaque = NULL;
        band.height = (b + 1) * bandHeight <= source->height ? bandHeight : source->height - b * bandHeight;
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

    char* partial = malloc (strlen (argv[3]) + sizeof ".part");

    if (partial == NULL)
        return 1;

    strcpy (partial, argv[3]);
    strcat (partial, ".part");

    FILE* out = fopen (partial, "wb");

    if (out == NULL)
    {
        perror (partial);
        return 1;
    }

    int failed = raw ? write_raw (out, &source, pixels, stride) : write_bands (out, &source, pixels, stride, (uint32_t) atoi (argv[2]));

    if (failed)
        fprintf (stderr, "artbands: %s: cannot convert\n", argv[1]);

    failed |= ferror (out) != 0;
    failed |= fclose (out) != 0;

    if (! failed && rename (partial, argv[3]) != 0)
    {
        perror (argv[3]);
        failed = 1;
    }

    if (failed)
        remove (partial);

    free (partial);
    free (pixels);
    return failed ? 1 : 0;
}
