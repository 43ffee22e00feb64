// Rows packed into the store come back byte for byte, nulls apart from empty texts, whatever their lengths, across
// page boundaries and with values repeated from earlier rows.
#include "db/RowStore.h"

#include <QTest>

#include <optional>
#include <string>
#include <vector>

using db::RowStore;

namespace {

using Row = std::vector<std::optional<std::string>>;

RowStore::Ref append(RowStore& store, const Row& row)
{
    std::vector<const char*> values;
    std::vector<unsigned long> lengths;
    for (const std::optional<std::string>& v : row) {
        values.push_back(v ? v->data() : nullptr);
        lengths.push_back(v ? v->size() : 0);
    }
    return store.append(values.data(), lengths.data());
}

void compareRow(RowStore::Record record, const Row& row)
{
    for (std::size_t c = 0; c < row.size(); ++c) {
        bool null = !row[c];
        const std::string_view value = RowStore::value(record, int(row.size()), int(c), &null);
        QCOMPARE(null, !row[c].has_value());
        QCOMPARE(value, row[c] ? std::string_view(*row[c]) : std::string_view());
    }
}

std::string text(std::size_t length, std::size_t seed)
{
    std::string t(length, 'a');
    for (std::size_t j = 0; j < t.size(); ++j)
        t[j] = char('a' + (seed + j) % 26);
    return t;
}

const std::string Emoji = "\xF0\x9F\x90\xBE\xC2\xA0kulh\xC3\xA1"; // a paw, a no-break space, Czech

} // namespace

class TestRowStore final : public QObject
{
    Q_OBJECT

private slots:
    // Lengths on both sides of where a length leaves its nibble and where its number needs another byte, a row
    // larger than a page between small rows, an odd and an even number of columns.
    void rowsComeBackAsStored()
    {
        const std::vector<std::size_t> lengths = {0, 1, 12, 13, 140, 141, 16396, 16397, 300000, 5};
        for (const int columns : {3, 4}) {
            RowStore store(columns);
            std::vector<Row> rows;
            std::vector<RowStore::Ref> refs;
            for (std::size_t i = 0; i < lengths.size(); ++i) {
                Row row = {std::to_string(i + 1), text(lengths[i], i), i % 2 ? std::nullopt : std::optional(Emoji)};
                if (columns == 4)
                    row.push_back(std::string());
                rows.push_back(row);
                refs.push_back(append(store, row));
            }
            for (std::size_t i = 0; i < refs.size(); ++i) {
                QVERIFY(refs[i] != RowStore::NoRef);
                compareRow(store.record(refs[i]), rows[i]);
                QCOMPARE(store.refOf(store.record(refs[i])), refs[i]);
            }
        }
    }

    // Thousands of rows fill many pages: rows of every size up to several pages, nulls, empty texts and a few
    // values that many rows share, which a page holds once and the rows after it repeat; the first rows are read
    // back after the last were added, and each record is found again from its address.
    void manyPagesOfRows()
    {
        const std::vector<std::string> animals = {"pes", "kočka", "králík", "morče", "andulka \xF0\x9F\x90\xA6"};
        RowStore store(5);
        std::vector<Row> rows;
        std::vector<RowStore::Ref> refs;
        for (std::size_t i = 0; i < 6000; ++i) {
            const std::size_t length = i % 997 == 0 ? 70000 + i : (i * 7919) % 1500;
            Row row = {std::to_string(100000 + i), animals[i % animals.size()], text(length, i),
                       i % 3 ? std::optional(std::string(i % 2 ? "A" : "N")) : std::nullopt,
                       i % 5 ? std::optional(Emoji) : std::optional(std::string())};
            rows.push_back(row);
            refs.push_back(append(store, row));
        }
        QVERIFY(store.pages() > 50);
        for (std::size_t i = 0; i < refs.size(); ++i) {
            compareRow(store.record(refs[i]), rows[i]);
            QCOMPARE(store.refOf(store.record(refs[i])), refs[i]);
        }
        QCOMPARE(store.refOf(nullptr), RowStore::NoRef);
        QCOMPARE(store.record(RowStore::NoRef), nullptr);
    }

    // Each row holds its key and its flag, and repeats one of five animals: repeated, the animal takes a byte or
    // two instead of its own, so the rows fit in fewer pages than their bytes would need.
    void repeatedValuesTakeLittle()
    {
        const std::vector<std::string> animals = {"kočka", "králík", "morče", "křeček", "andulka"};
        RowStore store(3);
        std::vector<Row> rows;
        std::vector<RowStore::Ref> refs;
        const std::size_t count = 40000;
        for (std::size_t i = 0; i < count; ++i) {
            rows.push_back(
                {std::to_string(10000 + i), animals[(i * 3) % animals.size()], std::string(i % 2 ? "A" : "N")});
            refs.push_back(append(store, rows.back()));
        }
        // Held each time: 2 bytes of nibbles, 5 of key, 6 to 8 of animal, 1 of flag, 14 to 16 bytes a row (9 or 10
        // pages). Repeated: at most 2 + 5 + 2 + 1 = 10 bytes a row.
        QVERIFY2(store.pages() <= (count * 10) / (64 * 1024) + 1, std::to_string(store.pages()).c_str());
        for (std::size_t i = 0; i < count; i += 7)
            compareRow(store.record(refs[i]), rows[i]);
        compareRow(store.record(refs.back()), rows.back());
    }
};

QTEST_APPLESS_MAIN(TestRowStore)
#include "tst_rowstore.moc"
