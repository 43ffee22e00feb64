// Rows packed into the store come back byte for byte, nulls apart from empty texts, whatever their lengths.
#include "db/RowStore.h"

#include <QTest>

#include <string>
#include <vector>

using db::RowStore;

class TestRowStore final : public QObject
{
    Q_OBJECT

private slots:
    // Lengths on both sides of where a length needs another byte, and a row larger than a quarter of a block,
    // between small rows.
    void rowsComeBackAsStored()
    {
        const std::vector<std::size_t> lengths = {0, 1, 126, 127, 128, 16383, 16384, 300000, 5};
        std::vector<std::vector<std::string>> rows;
        RowStore store(3);
        std::vector<RowStore::Record> records;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            std::string text(lengths[i], 'a');
            for (std::size_t j = 0; j < text.size(); ++j)
                text[j] = char('a' + (i + j) % 26);
            const std::string emoji = "\xF0\x9F\x90\xBE\xC2\xA0kulh\xC3\xA1";
            rows.push_back({std::to_string(i + 1), text, emoji});
            const char* values[3] = {rows.back()[0].data(), rows.back()[1].data(), i % 2 ? nullptr : emoji.data()};
            const unsigned long sizes[3] = {rows.back()[0].size(), rows.back()[1].size(), emoji.size()};
            records.push_back(store.add(values, sizes));
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            bool null = true;
            QCOMPARE(RowStore::value(records[i], 3, 0, &null), std::string_view(rows[i][0]));
            QVERIFY(!null);
            QCOMPARE(RowStore::value(records[i], 3, 1, &null), std::string_view(rows[i][1]));
            QVERIFY(!null);
            const std::string_view last = RowStore::value(records[i], 3, 2, &null);
            QCOMPARE(null, i % 2 == 1);
            QCOMPARE(last, i % 2 ? std::string_view() : std::string_view(rows[i][2]));
        }
    }
};

QTEST_APPLESS_MAIN(TestRowStore)
#include "tst_rowstore.moc"
