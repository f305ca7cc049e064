/*  Splits a filmstrip PNG into bands of whole rows, each a PNG of its own, so that the plug-in
    decodes only the frames it draws. The pixels are those of the source, unchanged.

        artbands SOURCE.png BAND_HEIGHT OUTPUT

    OUTPUT: "VCB1", then the band height and the band count (32-bit little-endian), then for each
    band from the top its byte size (32-bit little-endian) and its PNG bytes. */

#include <png.h>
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

int main (int argc, char** argv)
{
    if (argc != 4 || atoi (argv[2]) <= 0)
    {
        fprintf (stderr, "usage: artbands SOURCE.png BAND_HEIGHT OUTPUT\n");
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

    const uint32_t bandHeight = (uint32_t) atoi (argv[2]);
    const uint32_t bands = (source.height + bandHeight - 1) / bandHeight;
    FILE* out = fopen (argv[3], "wb");

    if (out == NULL)
    {
        perror (argv[3]);
        return 1;
    }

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
