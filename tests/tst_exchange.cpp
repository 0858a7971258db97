/*
 * Exports generated levels to two PNG pictures and a waypoint table, imports them again and
 * requires the same store and the same bytes. The exported pictures are also read by a decoder
 * written here, then saved again in other encodings, and the tables are rewritten as spreadsheets
 * would. Broken input is made by exporting a good level, spoiling one or more of its files and
 * comparing the start of the message. The last tests run the program itself to check its exit
 * statuses, folders, locking and what a signal leaves behind. Each test, and each of its data
 * rows, works in a fresh temporary folder made by init().
 */
#include "Exchange.h"
#include "FixtureWriter.h"
#include "OutputFile.h"
#include "TestSupport.h"

#include <QImage>
#include <QProcess>
#include <QtTest>

#include <zlib.h>

#include <csignal>
#include <cstring>
#include <functional>

#include <sys/inotify.h>
#include <unistd.h>

/*
 * A level as pictures and a table and back: the round trip keeps every cell and byte, the
 * pictures are what they say to another decoder, pictures saved again by other programs
 * import to the same level, and anything that is not exactly a level is refused with the
 * file and the place, nothing written.
 */

namespace {

// A file that cannot be opened reads as empty, so a missing file shows up as a difference from any
// file with content.
QByteArray Bytes(const std::string &path)
{
    QFile file(QFile::decodeName(path.c_str()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file. A check that fails here marks the test as failed but returns from this
// helper alone; the caller goes on.
void Put(const std::string &path, const QByteArray &bytes)
{
    QFile file(QFile::decodeName(path.c_str()));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Read through unsigned bytes, since char may be signed and a byte from 0x80 up would then spill
// ones into the higher bytes. The bytes 00 00 01 00 give 256.
std::uint32_t BigEndian(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
}

// The inverse of BigEndian: the shifts run 24, 16, 8, 0, so 0x7FFFFFFF becomes 7F FF FF FF.
QByteArray BigEndianBytes(std::uint32_t v)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(v >> (24 - 8 * i));
    return bytes;
}

/* A PNG chunk: its length, type, data and CRC. */
QByteArray Chunk(const char *type, const QByteArray &data)
{
    // The CRC covers the type and the data but not the length, and the length counts the data
    // alone, so the two are taken from different arrays.
    const QByteArray body = QByteArray(type, 4) + data;
    return BigEndianBytes(std::uint32_t(data.size())) + body
        + BigEndianBytes(std::uint32_t(crc32(crc32(0, nullptr, 0),
                                             reinterpret_cast<const Bytef *>(body.constData()),
                                             uInt(body.size()))));
}

/*
 * A PNG decoder of its own, for greyscale and indexed pictures of 1 and 2 bits, written
 * from the format's description: a check of the pictures that does not go through the
 * library that wrote them. Gives the pixel values row by row, and the palette.
 */
struct TDecoded {
    std::uint32_t Width = 0, Height = 0;
    // The values of -1 are valid in no picture, so a decode that gave up early cannot pass for
    // greyscale or for not interlaced.
    int Depth = 0, ColourType = -1, Interlace = -1;
    std::vector<std::uint32_t> Palette; // 0xRRGGBB
    // One byte a pixel, the top row of the picture first.
    std::vector<std::vector<std::uint8_t>> Rows;
};

// Gives a default TDecoded, with no rows, when the signature, a chunk's CRC or the unpacked size
// is wrong; the callers notice by the width of 0.
TDecoded Decode(const QByteArray &png)
{
    TDecoded d;
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return d;
    QByteArray data;
    // The first chunk follows the 8 bytes of signature. Each chunk has 12 bytes besides its data:
    // 4 of length, 4 of type and 4 of CRC.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = BigEndian(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        const QByteArray body = png.mid(at + 8, qsizetype(length));
        const std::uint32_t crc = BigEndian(png.constData() + at + 8 + length);
        if (crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(png.constData() + at + 4),
                  uInt(length + 4))
            != crc)
            return {};
        // The header's data is width at 0, height at 4, depth at 8, colour type at 9 and interlace
        // at 12.
        if (type == "IHDR") {
            d.Width = BigEndian(body.constData());
            d.Height = BigEndian(body.constData() + 4);
            d.Depth = body[8];
            d.ColourType = body[9];
            d.Interlace = body[12];
        } else if (type == "PLTE") {
            for (qsizetype i = 0; i + 2 < body.size(); i += 3)
                d.Palette.push_back(std::uint32_t(std::uint8_t(body[i])) << 16
                                    | std::uint32_t(std::uint8_t(body[i + 1])) << 8
                                    | std::uint8_t(body[i + 2]));
        } else if (type == "IDAT") {
            // The IDAT chunks are pieces of a single compressed stream, cut anywhere, so they are
            // joined before unpacking.
            data += body;
        }
        at += 12 + qsizetype(length);
    }
    // Rows are padded to whole bytes, hence the + 7: 256 pixels of 1 bit take 32 bytes, and so do
    // 128 pixels of 2 bits.
    const std::size_t rowBytes = (std::size_t(d.Width) * std::size_t(d.Depth) + 7) / 8;
    // Each row is preceded by one byte that names its filter, so 256 rows of 32 bytes unpack to
    // 256 * 33 = 8448 bytes. Any other size is refused below.
    std::vector<std::uint8_t> raw(d.Height * (rowBytes + 1));
    uLongf size = uLongf(raw.size());
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef *>(data.constData()),
                   uLong(data.size()))
            != Z_OK
        || size != raw.size())
        return {};
    // The row above the first counts as all zero, and so does whatever lies left of the first
    // byte.
    std::vector<std::uint8_t> previous(rowBytes, 0), row(rowBytes);
    for (std::uint32_t y = 0; y < d.Height; ++y) {
        const std::uint8_t filter = raw[y * (rowBytes + 1)];
        const std::uint8_t *in = raw.data() + y * (rowBytes + 1) + 1;
        for (std::size_t i = 0; i < rowBytes; ++i) { // bytes per pixel: 1 for these depths
            // a is the byte to the left, b the one above and c the one above left, all of them
            // already restored and not as stored.
            const int a = i ? row[i - 1] : 0, b = previous[i], c = i ? previous[i - 1] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                      pc = std::abs(p - c);
            // Indexed by the filter's number: none, left, above, average, and Paeth, which takes
            // whichever of a, b and c is nearest to a + b - c, ties going to a and then b. With a
            // = 10, b = 20, c = 15 the sum is 15, so c is taken.
            const int predictor[] = {0, a, b, (a + b) / 2,
                                     pa <= pb && pa <= pc ? a
                                         : pb <= pc       ? b
                                                          : c};
            // The sum wraps at 256, as the format asks, which the cast does.
            row[i] = std::uint8_t(in[i] + (filter < 5 ? predictor[filter] : 0));
        }
        std::vector<std::uint8_t> pixels(d.Width);
        const int perByte = 8 / d.Depth;
        for (std::uint32_t x = 0; x < d.Width; ++x) {
            // Pixels are packed from the high bits down. At 2 bits, pixel 5 is the second of byte
            // 1: the shift is 8 - 2 * 2 = 4 and the mask 3.
            const int shift = 8 - d.Depth * (1 + int(x % std::uint32_t(perByte)));
            pixels[x] =
                std::uint8_t((row[x / std::uint32_t(perByte)] >> shift) & ((1 << d.Depth) - 1));
        }
        d.Rows.push_back(std::move(pixels));
        previous = row;
    }
    return d;
}

/* Pictures as another program would save them again: same pixels, another encoding. */
QImage Recoded(const QImage &picture, const QString &how)
{
    if (how == QStringLiteral("8-bit RGB"))
        return picture.convertToFormat(QImage::Format_RGB888);
    if (how == QStringLiteral("RGBA"))
        return picture.convertToFormat(QImage::Format_RGBA8888);
    // The segment map is black and white and stays grey at 16 bits; the info map has colours, so
    // it takes the 16-bit RGBA branch instead.
    if (how == QStringLiteral("16-bit grey")) // only where the picture is grey
        return picture.allGray() ? picture.convertToFormat(QImage::Format_Grayscale16)
                                 : picture.convertToFormat(QImage::Format_RGBA64);
    // Indexed, the palette reversed and padded to 256 entries with colours no pixel uses.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    // The colours in the order they are first met, so every pixel has an entry and no colour
    // appears twice.
    QList<QRgb> used;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (!used.contains(rgb.pixel(x, y)))
                used.append(rgb.pixel(x, y));
    // Reversed so that a palette index is no longer tied to what the exporter wrote; an import
    // that trusted indices instead of colours would give another level.
    std::reverse(used.begin(), used.end());
    QList<QRgb> table = used;
    // The padding has green 50 and blue 7, which none of the pictures' own colours has. The used
    // colours stay in front, so indexOf below finds those.
    while (table.size() < 256)
        table.append(qRgb(100 + table.size() % 100, 50, 7));
    QImage indexed(rgb.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    // For an indexed image setPixel takes the palette index and not a colour.
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            indexed.setPixel(x, y, uint(table.indexOf(rgb.pixel(x, y))));
    return indexed;
}

} // namespace

Q_DECLARE_METATYPE(TLevel)

class TestExchange : public QObject {
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void picturesAreWhatTheySayToAnotherDecoder();
    void picturesSavedAgainImportTheSame_data();
    void picturesSavedAgainImportTheSame();
    void badInputIsRefused_data();
    void badInputIsRefused();
    void tablesAsSpreadsheetsSaveThem_data();
    void tablesAsSpreadsheetsSaveThem();
    void readingEndsAtTheLastRow();
    void commandLine();
    void aFailedWriteRemovesTheFoldersItMade_data();
    void aFailedWriteRemovesTheFoldersItMade();
    void aSecondWriterWaitsForTheFirst();
    void aSignalLeavesNoTemporaryFile_data();
    void aSignalLeavesNoTemporaryFile();

private:
    // Creates the folder if need be and gives its path in the file system's encoding, as the
    // functions under test take it.
    std::string Folder(const char *name)
    {
        QDir().mkpath(Dir->filePath(QLatin1String(name)));
        return QFile::encodeName(Dir->filePath(QLatin1String(name))).toStdString();
    }
    // Optional so that init() can replace it: a new folder for each test and data row, the
    // previous one being deleted with its files.
    std::optional<QTemporaryDir> Dir;
};

// Qt Test calls this before every test function and again for every data row, so no row sees the
// files of another.
void TestExchange::init()
{
    Dir.emplace();
    QVERIFY(Dir->isValid());
}

void TestExchange::roundTrip_data()
{
    QTest::addColumn<TLevel>("level");
    // Generated levels with records of every kind and every tag, sizes 1 to 32.
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        // The remainder runs from 0 to 5, so the 24 seeds give each size four times: seed 5 is 32
        // × 32 and seed 6 is 1 × 1 again.
        const std::int32_t exponent = std::int32_t(seed % 6);
        QTest::addRow("seed %u, %u x %u", seed, 1u << exponent, 1u << exponent)
            << MixedLevel(exponent, seed);
    }
    TLevel empty = EmptyLevel(0), full = EmptyLevel(0);
    // Tag 1 marks both records as full; NormaliseLevel is called after the tags are set, as the
    // other levels built from tags here do.
    full.SegmentTags[0] = full.InfoTags[0] = 1;
    NormaliseLevel(full);
    QTest::newRow("1 x 1, empty") << empty;
    QTest::newRow("1 x 1, full") << full;
}

/* export then import gives the store back, and files the writer would write byte for byte;
 * import then export gives the same pictures and table. */
void TestExchange::roundTrip()
{
    QFETCH(TLevel, level);
    const TMapStore original = StoreOf(level);
    const TExchangePaths pictures = ExchangePathsIn(Folder("pictures"));
    ExportLevel(original, pictures);

    TMapStore imported;
    ImportLevel(imported, pictures);
    QVERIFY(SameStore(imported, original));

    // One set of files comes from the imported store and the other from the original. Both go
    // through the same writer, so a byte that differs was changed by the export or the import.
    const TLevelPaths written = LevelPathsInFolder(Folder("written")),
                      direct = LevelPathsInFolder(Folder("direct"));
    WriteLevelFiles(imported, written);
    WriteLevelFiles(original, direct);
    for (const TLevelFile file : AllLevelFiles)
        QCOMPARE(Bytes(PathOf(written, file)), Bytes(PathOf(direct, file)));
    TMapStore loaded;
    LoadLevel(loaded, written);
    QVERIFY(SameStore(loaded, original));

    // Exported from the level as loaded from its files, so this second set of pictures has been
    // through the whole circle: pictures, store, files, store.
    const TExchangePaths again = ExchangePathsIn(Folder("again"));
    ExportLevel(loaded, again);
    QCOMPARE(Bytes(again.SegmentPicture), Bytes(pictures.SegmentPicture));
    QCOMPARE(Bytes(again.InfoPicture), Bytes(pictures.InfoPicture));
    QCOMPARE(Bytes(again.Table), Bytes(pictures.Table));
}

void TestExchange::picturesAreWhatTheySayToAnotherDecoder()
{
    // 4 segments a side give 4 * 64 = 256 pixels for the segment map and 4 * 32 = 128 for the info
    // map.
    const TLevel level = MixedLevel(2, 77); // 4 × 4
    const TMapStore store = StoreOf(level);
    const TExchangePaths paths = ExchangePathsIn(Folder("pictures"));
    ExportLevel(store, paths);

    const TDecoded segments = Decode(Bytes(paths.SegmentPicture));
    QCOMPARE(segments.Width, 256u);
    QCOMPARE(segments.Height, 256u);
    QCOMPARE(segments.Depth, 1);
    QCOMPARE(segments.ColourType, 0); // greyscale
    QCOMPARE(segments.Interlace, 0);
    QCOMPARE(segments.Rows.size(), std::size_t(256));
    for (std::uint32_t py = 0; py < 256; ++py)
        for (std::uint32_t px = 0; px < 256; ++px) {
            // Picture rows count from the top and cell rows from the bottom. Picture row 5 is cell
            // row 250, which is row 58 of segment row 3, as 250 = 3 * 64 + 58.
            const std::uint32_t cy = 255 - py;
            const bool set = SegmentBit(store.Segments[cy / 64][px / 64], cy % 64, px % 64);
            // A set cell is 1, which is white in a greyscale picture of 1 bit.
            QCOMPARE(segments.Rows[py][px], std::uint8_t(set ? 1 : 0));
        }

    const TDecoded info = Decode(Bytes(paths.InfoPicture));
    QCOMPARE(info.Width, 128u);
    QCOMPARE(info.Depth, 2);
    QCOMPARE(info.ColourType, 3); // indexed
    // The position in the palette is the info cell's value: 0 red, 1 lime, 2 blue, 3 white.
    QCOMPARE(info.Palette, (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
    QCOMPARE(info.Rows.size(), std::size_t(128));
    for (std::uint32_t py = 0; py < 128; ++py)
        for (std::uint32_t px = 0; px < 128; ++px) {
            // Turned over as above, with 32 cells a segment: the top picture row is cell row 127,
            // row 31 of segment row 3.
            const std::uint32_t cy = 127 - py;
            QCOMPARE(info.Rows[py][px],
                     store.InfoSegments[cy / 32][px / 32][32 * (cy % 32) + px % 32]);
        }

    const QList<QByteArray> lines = Bytes(paths.Table).split('\n');
    // Splitting after the last line feed leaves one empty piece, so 18 pieces mean 17 lines, each
    // ended by a line feed.
    QCOMPARE(lines.size(), 1 + 16 + 1); // the header, a line a segment, nothing after the last LF
    QCOMPARE(lines[0], QByteArray(WaypointTableHeader));
    QVERIFY(lines.last().isEmpty());
    QCOMPARE(
        lines[6], QByteArray("1,1,") + [&] {
            QByteArrayList bytes;
            const auto *raw = reinterpret_cast<const std::uint8_t *>(&store.WaypointSegments[1][1]);
            for (int i = 0; i < 16; ++i)
                bytes.append(QByteArray::number(raw[i]));
            return bytes.join(',');
        }());
}

void TestExchange::picturesSavedAgainImportTheSame_data()
{
    QTest::addColumn<QString>("how");
    for (const char *how : {"8-bit RGB", "RGBA", "16-bit grey", "indexed, palette reversed"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void TestExchange::picturesSavedAgainImportTheSame()
{
    QFETCH(QString, how);
    const TMapStore original = StoreOf(MixedLevel(2, 5));
    const TExchangePaths paths = ExchangePathsIn(Folder("pictures"));
    ExportLevel(original, paths);
    // Each picture is loaded and saved over itself in the other encoding; the table stays as
    // exported.
    for (const std::string *picture : {&paths.SegmentPicture, &paths.InfoPicture}) {
        const QString name = QFile::decodeName(picture->c_str());
        QVERIFY(Recoded(QImage(name), how).save(name, "PNG"));
    }
    TMapStore imported;
    ImportLevel(imported, paths);
    QVERIFY(SameStore(imported, original));
}

void TestExchange::badInputIsRefused_data()
{
    using TSpoil = std::function<void(const TExchangePaths &)>;
    QTest::addColumn<TSpoil>("spoil");
    QTest::addColumn<QString>("says");

    // Saved again as RGBA first, because pictures of 1 or 2 bits have no room for a stray colour
    // or for transparency.
    auto picture = [](const std::string &path, const std::function<void(QImage &)> &edit) {
        QImage image(QFile::decodeName(path.c_str()));
        image = image.convertToFormat(QImage::Format_RGBA8888);
        edit(image);
        image.save(QFile::decodeName(path.c_str()), "PNG");
    };
    auto table = [](const std::string &path, int line, const QByteArray &text) {
        QByteArrayList lines = Bytes(path).split('\n');
        if (text.isNull())
            lines.removeAt(line);
        else
            lines[line] = text;
        Put(path, lines.join('\n'));
    };
    QTest::newRow("not a PNG") << TSpoil([](const TExchangePaths &p) {
        Put(p.SegmentPicture, "GIF89a");
    }) << QStringLiteral("segment-map.png: this is not a PNG picture");
    // The signature and the header chunk take 33 bytes, so cutting at 70 keeps a good beginning
    // and the fault is met later.
    QTest::newRow("a PNG cut short") << TSpoil([](const TExchangePaths &p) {
        Put(p.InfoPicture, Bytes(p.InfoPicture).left(70));
    }) << QStringLiteral("info-map.png: the file ends before the picture does");
    QTest::newRow("a corrupt PNG") << TSpoil([](const TExchangePaths &p) {
        QByteArray bytes = Bytes(p.SegmentPicture);
        // The end chunk takes the last 12 bytes and the CRC before it 4, so the 20th byte from the
        // end lies in the data of the chunk before, whose CRC then no longer fits.
        bytes[bytes.size() - 20] = char(bytes[bytes.size() - 20] ^ 0x55);
        Put(p.SegmentPicture, bytes);
    }) << QStringLiteral("segment-map.png: not a valid PNG picture");
    QTest::newRow("huge dimensions in a few bytes") << TSpoil([](const TExchangePaths &p) {
        QByteArray bytes = Bytes(p.SegmentPicture).left(33); // signature and IHDR
        bytes[16] = 0x10; // width 2^28 + 256
        // Byte 16 begins the width and byte 20 the height, after 8 bytes of signature and 8 of
        // length and type. Both are changed alike, so the picture remains square and its size is
        // what is wrong.
        bytes[20] = 0x10;
        // Taken anew over the type and the 13 header bytes, 17 in all, and stored at byte 29;
        // otherwise the CRC would be refused before the dimensions are looked at.
        const uLong crc = crc32(crc32(0, nullptr, 0),
                                reinterpret_cast<const Bytef *>(bytes.constData() + 12), 17);
        for (int i = 0; i < 4; ++i)
            bytes[29 + i] = char(crc >> (24 - 8 * i));
        Put(p.SegmentPicture, bytes);
    }) << QStringLiteral("segment-map.png: not a valid PNG picture");
    // A chunk that claims 2 GiB is refused before a byte of it is kept, whatever its kind.
    for (const char *kind : {"tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "eXIf", "prVt"})
        QTest::addRow("a %s chunk of 2 GiB in 100 bytes", kind)
            << TSpoil([kind](const TExchangePaths &p) {
                   // The length field says 0x7FFFFFFF while 100 bytes follow. The message has to
                   // speak of the chunk's size, so it must come from the length and not from the
                   // file running out.
                   Put(p.SegmentPicture,
                       Bytes(p.SegmentPicture).left(33) + BigEndianBytes(0x7FFFFFFF)
                           + QByteArray(kind, 4) + QByteArray(100, 'x'));
               })
            << QStringLiteral("segment-map.png: not a valid PNG picture (%1: chunk data is too "
                              "large)")
                   .arg(QLatin1String(kind));
    QTest::newRow("a text chunk of 8 MiB") << TSpoil([](const TExchangePaths &p) {
        const QByteArray bytes = Bytes(p.InfoPicture);
        // This chunk is complete, its CRC is right and the rest of the picture follows it, so its
        // size is the one reason left to refuse the file.
        Put(p.InfoPicture,
            bytes.left(33) + Chunk("tEXt", "Comment" + QByteArray(8 << 20, '\0')) + bytes.mid(33));
    }) << QStringLiteral("info-map.png: not a valid PNG picture (tEXt: chunk data is too large)");
    QTest::newRow("not square")
        << TSpoil([&](const TExchangePaths &p) {
               QImage(64, 128, QImage::Format_Mono)
                   .save(QFile::decodeName(p.SegmentPicture.c_str()));
           })
        << QStringLiteral("segment-map.png: the picture is 64 × 128 pixels; a level's picture is "
                          "square");
    QTest::newRow("3 segments a side") << TSpoil([&](const TExchangePaths &p) {
        // 192 is 3 * 64, square and made of whole segments, but 3 is not a power of two as the
        // sides of levels are.
        QImage image(192, 192, QImage::Format_Mono);
        image.fill(0);
        image.save(QFile::decodeName(p.SegmentPicture.c_str()));
    }) << QStringLiteral("segment-map.png: the picture is 192 pixels a side");
    QTest::newRow("info map of another size") << TSpoil([&](const TExchangePaths &p) {
        // The segment map is 256 pixels, so 4 segments a side, which asks for an info map of 4 *
        // 32 = 128. A picture of 64 would be fine by itself, for a level of 2.
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(QFile::decodeName(p.InfoPicture.c_str()));
    }) << QStringLiteral("info-map.png is not 128 pixels a side");
    QTest::newRow("a grey pixel")
        << TSpoil([=](const TExchangePaths &p) {
               // Two bad pixels, of which the first is described and both are counted. (1, 1, 1)
               // is nearly black and still refused: colours have to match exactly. Row 7 is cell
               // row 255 - 7 = 248, or 56 in segment row 3.
               picture(p.SegmentPicture, [](QImage &i) {
                   i.setPixel(5, 7, qRgb(128, 128, 128));
                   i.setPixel(9, 9, qRgb(1, 1, 1));
               });
           })
        << QStringLiteral("pixel (5, 7) of segment-map.png (segment 0, 3, cell 5, 56) is (128, "
                          "128, 128, alpha 255), neither black nor white; 2 pixels are not");
    QTest::newRow("a see-through info pixel")
        << TSpoil([=](const TExchangePaths &p) {
               // The colour is the right red and the alpha alone is wrong, so alpha has to be part
               // of the comparison.
               picture(p.InfoPicture, [](QImage &i) { i.setPixel(3, 0, qRgba(255, 0, 0, 128)); });
           })
        << QStringLiteral("pixel (3, 0) of info-map.png (segment 0, 3, info cell 3, 31) is (255, "
                          "0, 0, alpha 128), not one of the info map's red, lime, blue and white; "
                          "1 pixel is not");
    QTest::newRow("a column missing") << TSpoil([=](const TExchangePaths &p) {
        // x, y and 15 bytes are 17 fields, one short of the 18 that a line has.
        table(p.Table, 3, "2,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
    }) << QStringLiteral("waypoints.csv, line 4: the line has 17 fields; a table line has 18");
    QTest::newRow("a column too many") << TSpoil([=](const TExchangePaths &p) {
        table(p.Table, 3, "2,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17");
    }) << QStringLiteral("waypoints.csv, line 4: the line has more than the 18 fields");
    QTest::newRow("text") << TSpoil([=](const TExchangePaths &p) {
        // The sixth field, byte 3 of the record, which the message calls by its column's name
        // instead of its number.
        table(p.Table, 2, "1,0,1,2,3,x,5,6,7,8,9,10,11,12,13,14,15,16");
    }) << QStringLiteral("waypoints.csv, line 3, r2: \"x\" is not a whole number from 0 to 255");
    QTest::newRow("a negative number") << TSpoil([=](const TExchangePaths &p) {
        table(p.Table, 2, "1,0,1,2,3,-4,5,6,7,8,9,10,11,12,13,14,15,16");
    }) << QStringLiteral("waypoints.csv, line 3, r2: \"-4\" is not a whole number from 0 to 255");
    QTest::newRow("256") << TSpoil([=](const TExchangePaths &p) {
        // The smallest number too large for a byte; kept in eight bits it would quietly become 0.
        table(p.Table, 2, "1,0,1,2,3,256,5,6,7,8,9,10,11,12,13,14,15,16");
    }) << QStringLiteral("waypoints.csv, line 3, r2: \"256\" is not a whole number from 0 to 255");
    // What a spreadsheet or a hand may write instead of a whole number, each named.
    for (const char *value : {"1e2", "5.0", "0x10", " 5", "+5", "\"\""})
        QTest::addRow("%s", value)
            << TSpoil([=](const TExchangePaths &p) {
                   // The value stands after x, y and 13 bytes, so it is byte 13. The last of the
                   // values is a quoted empty field, and its quotes are taken out of the expected
                   // text because the message shows the field's content.
                   table(p.Table, 1,
                         "0,0,1,2,3,4,5,6,7,8,9,10,11,12,13," + QByteArray(value) + ",15,16");
               })
            << QStringLiteral(
                   "waypoints.csv, line 2, byte13: \"%1\" is not a whole number from 0 to 255")
                   .arg(QString::fromLatin1(QByteArray(value).replace('"', "")));
    QTest::newRow("a NUL after a number")
        << TSpoil([=](const TExchangePaths &p) {
               // The length is given because a text built from the literal alone would end at the
               // NUL. The message has to show the NUL as \0, or the field would look like a plain
               // 5.
               table(p.Table, 1, QByteArray("0,0,1,2,3,4,5\0,6,7,8,9,10,11,12,13,14,15,16", 42));
           })
        << QStringLiteral(
               "waypoints.csv, line 2, wp1_column: \"5\\0\" is not a whole number from 0 to 255");
    QTest::newRow("tabs between the fields")
        << TSpoil([=](const TExchangePaths &p) {
               // Without commas the line is one long field; the message names the tab as the cause
               // instead of counting fields.
               table(p.Table, 1, "0\t0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16");
           })
        << QStringLiteral(
               "waypoints.csv, line 2: a tab was found, but the table is comma-separated");
    QTest::newRow("a header with tabs")
        << TSpoil([=](const TExchangePaths &p) {
               table(p.Table, 0, QByteArray(WaypointTableHeader).replace(',', '\t'));
           })
        << QStringLiteral(
               "waypoints.csv, line 1: a tab was found, but the table is comma-separated");
    QTest::newRow("a segment outside the level") << TSpoil([=](const TExchangePaths &p) {
        // The level is 4 segments a side, so 3 is the largest x; 4 is the first value outside.
        table(p.Table, 2, "4,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    }) << QStringLiteral("waypoints.csv, line 3, x: \"4\" is not a whole number from 0 to 3");
    QTest::newRow("lines out of order") << TSpoil([=](const TExchangePaths &p) {
        table(p.Table, 2, "0,1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    }) << QStringLiteral("waypoints.csv, line 3: the line is for segment 0, 1");
    QTest::newRow("a line short")
        << TSpoil([=](const TExchangePaths &p) { table(p.Table, 16, QByteArray()); })
        << QStringLiteral("waypoints.csv, line 17: the table ends; a level of 4 × 4 segments "
                          "needs 16 lines after the header");
    QTest::newRow("a line over") << TSpoil([=](const TExchangePaths &p) {
        // The header and 16 segments fill 17 lines, so this good-looking line is the 18th.
        Put(p.Table, Bytes(p.Table) + "3,3,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n");
    }) << QStringLiteral("waypoints.csv, line 18: more lines than the level's 16 segments");
    QTest::newRow("another header")
        << TSpoil([=](const TExchangePaths &p) { table(p.Table, 0, "x;y"); })
        << QStringLiteral("waypoints.csv, line 1: the first line is not the table's header");
    QTest::newRow("a file missing") << TSpoil([](const TExchangePaths &p) {
        QFile::remove(QFile::decodeName(p.Table.c_str()));
    }) << QStringLiteral("Error opening file: ");
    // The pictures and the table are read side by side; the message is still the first a
    // reading in order would meet.
    QTest::newRow("every file bad: the segment map's is said")
        << TSpoil([=](const TExchangePaths &p) {
               // The segment map's fault is in its last pixel, while the info map's is in its
               // first and the table's in its first line. The fault that is likely met last in
               // time is still the one to be reported.
               picture(p.SegmentPicture,
                       [](QImage &i) { i.setPixel(255, 255, qRgb(128, 128, 128)); });
               picture(p.InfoPicture, [](QImage &i) { i.setPixel(0, 0, qRgb(1, 2, 3)); });
               table(p.Table, 1, "x");
           })
        << QStringLiteral("pixel (255, 255) of segment-map.png (segment 3, 0, cell 63, 0) is "
                          "(128, 128, 128, alpha 255)");
    QTest::newRow("info map and table bad: the info map's is said")
        << TSpoil([=](const TExchangePaths &p) {
               QByteArray bytes = Bytes(p.InfoPicture);
               // Damaged near its end, as above, while the table is wrong in its first line after
               // the header.
               bytes[bytes.size() - 20] = char(bytes[bytes.size() - 20] ^ 0x55);
               Put(p.InfoPicture, bytes);
               table(p.Table, 1, "x");
           })
        << QStringLiteral("info-map.png: not a valid PNG picture");
}

void TestExchange::badInputIsRefused()
{
    QFETCH(std::function<void(const TExchangePaths &)>, spoil);
    QFETCH(QString, says);
    const TExchangePaths paths = ExchangePathsIn(Folder("pictures"));
    ExportLevel(StoreOf(MixedLevel(2, 9)), paths); // 4 × 4
    spoil(paths);
    // Stays empty if the import throws nothing, and then the check at the end fails, as no
    // expected text is empty.
    QString message;
    try {
        TMapStore store;
        ImportLevel(store, paths);
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
    QVERIFY2(message.startsWith(says), qPrintable(message));
}

void TestExchange::tablesAsSpreadsheetsSaveThem_data()
{
    QTest::addColumn<QByteArray>("bom");
    // Whether every field, the header's included, stands in quotes.
    QTest::addColumn<bool>("quoted");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("CSV UTF-8: a byte order mark")
        << QByteArray("\xEF\xBB\xBF") << false << QByteArray("\n");
    QTest::newRow("every field quoted") << QByteArray() << true << QByteArray("\n");
    QTest::newRow("all of it, with CR LF")
        << QByteArray("\xEF\xBB\xBF") << true << QByteArray("\r\n");
}

/* A table a spreadsheet saved again imports to the same level. */
void TestExchange::tablesAsSpreadsheetsSaveThem()
{
    QFETCH(QByteArray, bom);
    QFETCH(bool, quoted);
    QFETCH(QByteArray, lineEnd);
    const TMapStore original = StoreOf(MixedLevel(2, 12));
    const TExchangePaths paths = ExchangePathsIn(Folder("pictures"));
    ExportLevel(original, paths);
    // The exported table ends in a line feed, which gives one empty piece at the end; it is
    // dropped here and the chosen line end is put back after the last line.
    QByteArrayList lines = Bytes(paths.Table).split('\n');
    lines.removeLast(); // after the last line feed
    // Each comma becomes a quote, a comma and a quote, and the line gets one at either end: 1,2
    // turns into "1","2".
    for (QByteArray &line : lines)
        if (quoted)
            line = '"' + line.replace(",", "\",\"") + '"';
    // The byte order mark lands right before the header, which has to be recognised all the same.
    Put(paths.Table, bom + lines.join(lineEnd) + lineEnd);
    TMapStore imported;
    ImportLevel(imported, paths);
    QVERIFY(SameStore(imported, original));
}

/* Compressed data that goes on after the last row is not read at all: here 64 MiB of zeros,
 * cut off before the stream or the file ends, and the picture is the level it shows. */
void TestExchange::readingEndsAtTheLastRow()
{
    const TExchangePaths paths = ExchangePathsIn(Folder("pictures"));
    TLevel level = EmptyLevel(2); // 4 × 4, every cell clear
    ExportLevel(StoreOf(level), paths);

    // One bit a pixel: 256 / 8 = 32 bytes a row.
    const int side = 256, rowBytes = side / 8;
    z_stream z{};
    QVERIFY(deflateInit(&z, 9) == Z_OK);
    QByteArray data(1 << 20, '\0');
    QByteArray compressed;
    // Runs until zlib leaves room in the output buffer, which means that it has taken all of the
    // input. What it still holds back comes out with a later call.
    auto deflateAll = [&](const QByteArray &in) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        z.avail_in = uInt(in.size());
        char out[1 << 16];
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            deflate(&z, Z_NO_FLUSH);
            compressed.append(out, qsizetype(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    };
    deflateAll(QByteArray(side * (1 + rowBytes), '\0')); // the rows: filter 0, all black
    // 64 blocks of 1 MiB, far beyond the 8448 bytes of the rows, and packed to a small fraction of
    // that.
    for (int i = 0; i < 64; ++i)
        deflateAll(data);
    // Ended without Z_FINISH, so the stream has neither its last block nor its checksum.
    deflateEnd(&z);
    QByteArray png = Bytes(paths.SegmentPicture).left(33); // signature and header
    // Each piece of at most 65536 bytes gets a right length and CRC, so nothing in the chunks
    // gives a reason to refuse the file.
    for (qsizetype at = 0; at < compressed.size(); at += 1 << 16)
        png += Chunk("IDAT", compressed.mid(at, 1 << 16));
    Put(paths.SegmentPicture, png); // no end of the stream, no IEND

    TMapStore imported;
    ImportLevel(imported, paths);
    QVERIFY(SameStore(imported, StoreOf(level)));
}

/* The commands: what exists is replaced only with --force, a refused import writes
 * nothing, and the exit statuses. */
void TestExchange::commandLine()
{
    const std::string level = Folder("level");
    WriteLevelFiles(StoreOf(MixedLevel(1, 3)), LevelPathsInFolder(level)); // tags 0, 1, 2
    // Gives the exit status and, if asked for, what the program wrote to its error output.
    auto run = [](const QStringList &arguments, QString *err = nullptr) {
        const TRun run = RunToEnd(QStringLiteral(CORVANE_CLI_BINARY), arguments);
        if (err)
            *err = QString::fromUtf8(run.Err);
        return run.Status;
    };
    // None of these four folders exists yet, so export has to make them all.
    const QString dir = Dir->filePath(QStringLiteral("made/on/the/way"));
    const QString levelDir = QFile::decodeName(level.c_str());
    QString err;
    QCOMPARE(run({QStringLiteral("export"), levelDir, dir}), 0);
    QVERIFY(QFile::exists(dir + QStringLiteral("/segment-map.png")));
    // The same command again: the files now exist, so it is refused, and the run after it passes
    // with --force.
    QCOMPARE(run({QStringLiteral("export"), levelDir, dir}, &err), 1);
    QCOMPARE(
        err,
        QStringLiteral("corvane-cli: %1/segment-map.png exists; --force replaces it\n").arg(dir));
    QCOMPARE(run({QStringLiteral("export"), QStringLiteral("--force"), levelDir, dir}), 0);

    const QString copy = Dir->filePath(QStringLiteral("copy"));
    QCOMPARE(run({QStringLiteral("import"), dir, copy}), 0);
    // The files imported from the pictures against those written directly from the store, byte for
    // byte.
    for (const char *name : {"Infantry1Level0Map.raw", "Infantry.raw", "InfantryInfo.raw"})
        QCOMPARE(Bytes((copy + QLatin1Char('/') + QLatin1String(name)).toStdString()),
                 Bytes(level + '/' + name));
    QCOMPARE(run({QStringLiteral("import"), dir, copy}, &err), 1);
    QVERIFY2(err.endsWith(QStringLiteral("Infantry1Level0Map.raw exists; --force replaces the "
                                         "level\n")),
             qPrintable(err));

    // A bad table: exit 1, its message, and the level as it was.
    QFile table(dir + QStringLiteral("/waypoints.csv"));
    QVERIFY(table.open(QIODevice::Append));
    table.write("junk\n");
    table.close();
    const QByteArray before = Bytes((copy + QStringLiteral("/Infantry.raw")).toStdString());
    // With --force the existing files are no reason to refuse, which leaves the table as the
    // cause.
    QCOMPARE(run({QStringLiteral("import"), QStringLiteral("--force"), dir, copy}, &err), 1);
    QVERIFY2(err.startsWith(QStringLiteral("corvane-cli: waypoints.csv, line 6: more lines")),
             qPrintable(err));
    QCOMPARE(Bytes((copy + QStringLiteral("/Infantry.raw")).toStdString()), before);
    // Hidden files are counted too, so a temporary file left by the refused import would make this
    // more than 3.
    QCOMPARE(QDir(copy).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // The target folder is missing from the command: misuse gives 2, while a refused or failed
    // operation gives 1.
    QCOMPARE(run({QStringLiteral("import"), dir}, &err), 2); // a usage error
    QCOMPARE(run({QStringLiteral("export"), QStringLiteral("--help")}), 0);
}

void TestExchange::aFailedWriteRemovesTheFoldersItMade_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("export") << QStringLiteral("export level made/on/the/way");
    QTest::newRow("import") << QStringLiteral("import pictures made/on/the/way");
}

/* A write that fails in folders it made (here at the file size limit) takes them back. */
void TestExchange::aFailedWriteRemovesTheFoldersItMade()
{
    QFETCH(QString, command);
    // The files have to be larger than the limit set below, or the write would succeed and show
    // nothing.
    const TMapStore store = StoreOf(MixedLevel(3, 5)); // 8 × 8: files of many KiB
    WriteLevelFiles(store, LevelPathsInFolder(Folder("level")));
    ExportLevel(store, ExchangePathsIn(Folder("pictures")));
    // A shell is used because it can set the limit and ignore the signal for the program it turns
    // into: both outlast exec.
    QProcess shell;
    // The command's paths are relative, so level, pictures and made are all looked up in the
    // temporary folder.
    shell.setWorkingDirectory(Dir->path());
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending us.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("trap '' XFSZ; ulimit -f 2; exec '%1' %2")
                     .arg(QStringLiteral(CORVANE_CLI_BINARY), command)});
    QVERIFY(shell.waitForFinished(-1));
    // exec put the program in the shell's place, so this is the program's own status.
    QCOMPARE(shell.exitCode(), 1);
    // The ending is the system's text for EFBIG, which shows that the size limit stopped the write
    // and not some earlier error.
    QVERIFY2(QString::fromUtf8(shell.readAllStandardError())
                 .endsWith(QString::fromUtf8(std::strerror(EFBIG)) + QStringLiteral("\n")),
             "the write was to fail at the size limit");
    // The topmost folder that was made; with it gone, the ones inside it are gone too.
    QVERIFY(!QFileInfo::exists(Dir->filePath(QStringLiteral("made"))));
}

/* Two writers of one level: the second waits for the first's lock, then finds its files. */
void TestExchange::aSecondWriterWaitsForTheFirst()
{
    // Two different seeds, so the level found at the end tells whose files it holds.
    const TMapStore first = StoreOf(MixedLevel(1, 3)), second = StoreOf(MixedLevel(1, 4));
    const std::string pictures = Folder("pictures"), level = Folder("level");
    ExportLevel(second, ExchangePathsIn(pictures));
    QProcess cli;
    {
        // Held until the end of this block. The program is started inside it and so has to wait.
        TFolderLock lock(level); // the first writer
        cli.start(QStringLiteral(CORVANE_CLI_BINARY),
                  {QStringLiteral("import"), QFile::decodeName(pictures.c_str()),
                   QFile::decodeName(level.c_str())});
        QVERIFY(cli.waitForStarted());
        // The kernel lists a process waiting for a lock with "->".
        auto waiting = [&] {
            // The space after the process number keeps 123 from matching 1234.
            QFile locks(QStringLiteral("/proc/locks"));
            return locks.open(QIODevice::ReadOnly)
                && locks.readAll().contains(
                    QStringLiteral("-> FLOCK  ADVISORY  WRITE %1 ").arg(cli.processId()).toUtf8());
        };
        QTRY_VERIFY_WITH_TIMEOUT(waiting(), 20000);
        QCOMPARE(cli.state(), QProcess::Running);
        // Written while the program waits, into a folder that was empty when it started. A check
        // for existing files made before the lock was obtained would find none and then overwrite
        // these.
        WriteLevelFiles(first, LevelPathsInFolder(level));
    }
    QVERIFY(cli.waitForFinished(-1));
    QCOMPARE(cli.exitCode(), 1);
    // The refusal shows that the program looked at the folder after its wait.
    QVERIFY(cli.readAllStandardError().contains("exists; --force replaces the level"));
    TMapStore loaded;
    LoadLevel(loaded, LevelPathsInFolder(level));
    QVERIFY(SameStore(loaded, first));
}

void TestExchange::aSignalLeavesNoTemporaryFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

/* export ended by a signal as soon as its first temporary file is there: the folder has
 * what it had, and the program ends as the signal ends it. */
void TestExchange::aSignalLeavesNoTemporaryFile()
{
    QFETCH(int, signal);
    const std::string level = Folder("level"), pictures = Folder("pictures");
    // 64 segments a side make a picture of 4096 × 4096 pixels, enough work for the signal to
    // arrive while the export is still going on.
    WriteLevelFiles(StoreOf(MixedLevel(6, 3)), LevelPathsInFolder(level)); // 64 × 64
    const int watch = inotify_init1(IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // Set up before the program starts, so the creation of its first file cannot be missed.
    QVERIFY(inotify_add_watch(watch, pictures.c_str(), IN_CREATE) >= 0);
    QProcess cli;
    cli.start(QStringLiteral(CORVANE_CLI_BINARY),
              {QStringLiteral("export"), QStringLiteral("--force"),
               QFile::decodeName(level.c_str()), QFile::decodeName(pictures.c_str())});
    QVERIFY(cli.waitForStarted());
    // The kernel fills the buffer with inotify_event records, hence the alignment.
    alignas(inotify_event) char events[4096];
    // Blocks until a file is created in the folder, which is the moment to send the signal.
    QVERIFY(::read(watch, events, sizeof events) > 0); // the first file made there
    ::close(watch);
    QCOMPARE(::kill(pid_t(cli.processId()), signal), 0);
    QVERIFY(cli.waitForFinished(-1));
    // QProcess gives CrashExit for a process ended by a signal, with the signal's number as the
    // exit code. Cleaning up and then returning a status of its own would not pass.
    QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
    QCOMPARE(cli.exitCode(), signal);
    // The folder was empty before. Hidden entries are listed as well, so a temporary file with a
    // leading dot would be seen.
    QCOMPARE(QDir(QFile::decodeName(pictures.c_str()))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
