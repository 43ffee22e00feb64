// Build helper: writes a picture scaled to a square of the given size, for the icon theme's sizes.
// Usage: scale-icon SOURCE SIZE TARGET
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("Usage: scale-icon SOURCE SIZE TARGET\n", stderr);
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    const int size = std::atoi(argv[2]);
    if (source.isNull() || size <= 0) {
        std::fprintf(stderr, "scale-icon: cannot read %s, or %s is no size\n", argv[1], argv[2]);
        return 1;
    }
    const QImage scaled = source.size() == QSize(size, size)
                              ? source
                              : source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scaled.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "scale-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
