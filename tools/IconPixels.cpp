// Build-time helper: the icon's PNG as raw premultiplied ARGB32 pixels, row after row, so
// that the viewer takes its window icon from its resources without decoding a PNG at start.
// Usage: IconPixels IN.png OUT.argb
#include <QFile>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: IconPixels IN.png OUT.argb\n");
        return 2;
    }
    const QImage image = QImage(QString::fromLocal8Bit(argv[1]))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.width() != image.height()) {
        std::fprintf(stderr, "IconPixels: %s is not a square picture\n", argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    for (int y = 0; y < image.height(); ++y)
        if (out.write(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4)
            != image.width() * 4)
            return 1;
    return out.flush() ? 0 : 1;
}
