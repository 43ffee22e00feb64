// The drawn diagram: the subtree read from the server to a depth, each entry once, a broken link
// ending in a missing box, a loop closed by a back edge; laid out by Graphviz and rendered as SVG,
// PNG and PDF. Reading it writes nothing.
#include "common/TestDb.h"
#include "common/WriteProtectedFolder.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "tree/DiagramLayout.h"
#include "tree/DiagramReader.h"
#include "tree/EntryReader.h"
#include "tree/SampleTree.h"

#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// The sample tree, and a guinea pig's entry linked to itself.
const QString rows =
    QString::fromUtf8(sampleTreeRows) + QStringLiteral(",(9,'morče','Pije morče \"hodně\"?',NULL,NULL,9,'N')");

QString describe(const tree::DiagramNode& n)
{
    QString s =
        (n.kind == tree::DiagramNode::Kind::Missing ? QStringLiteral("missing ") : QString()) + QString::number(n.id);
    if (n.doctor)
        s += QStringLiteral(" doctor");
    if (n.cut)
        s += QStringLiteral(" cut");
    return s;
}

// "1 Ano 2" per edge, with " back" for a back edge.
QStringList describeEdges(const tree::Diagram& d)
{
    QStringList lines;
    for (const auto& e : d.edges)
        lines << QStringLiteral("%1 %2 %3%4")
                     .arg(d.nodes[std::size_t(e.from)].id)
                     .arg(tree::linkCaption(e.link))
                     .arg(d.nodes[std::size_t(e.to)].id)
                     .arg(e.back ? QStringLiteral(" back") : QString());
    return lines;
}

QStringList describeNodes(const tree::Diagram& d)
{
    QStringList lines;
    for (const auto& n : d.nodes)
        lines << describe(n);
    return lines;
}

// Every text of an SVG file, and the elements with a dashed or red stroke, by their id.
struct SvgContents
{
    QStringList texts;
    QStringList dashed;
    QStringList red;
};

SvgContents parseSvg(const QByteArray& svg)
{
    SvgContents out;
    QXmlStreamReader xml(svg);
    QStringList groups;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("g"))
                groups << xml.attributes().value(QLatin1String("id")).toString();
            else if (xml.name() == QLatin1String("text"))
                out.texts << xml.readElementText();
            else if (!groups.isEmpty()) {
                const auto a = xml.attributes();
                if (a.hasAttribute(QLatin1String("stroke-dasharray")))
                    out.dashed << groups.last();
                if (a.value(QLatin1String("stroke")) == QLatin1String("#d00000"))
                    out.red << groups.last();
            }
        }
    }
    if (xml.hasError())
        out.texts = QStringList({QStringLiteral("not well-formed: ") + xml.errorString()});
    out.dashed.removeDuplicates();
    out.red.removeDuplicates();
    return out;
}

} // namespace

class TestDiagram final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<db::Connection> m_connection;
    QList<QVariantList> m_before;

    tree::Diagram read(qint64 root, int depth, int maxNodes = tree::DiagramReader::DefaultMaxNodes)
    {
        return tree::DiagramReader(*m_connection).read(root, depth, maxNodes);
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDb>();
        m_db->reset();
        m_db->exec(sampleTreeInsert(rows));
        m_before = m_db->rows(QStringLiteral("select * from hlavni order by id"));
        m_connection = std::make_unique<db::Connection>();
        m_connection->setSettings(TestDb::settings());
        m_connection->setConnected(true);
    }
    void cleanupTestCase()
    {
        m_connection.reset();
        // Only read: the table is as it was.
        QCOMPARE(m_db->rows(QStringLiteral("select * from hlavni order by id")), m_before);
    }

    void graph_data()
    {
        QTest::addColumn<qint64>("root");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<QStringList>("edges");

        // Each entry once: "Ne" and "Nevím" of 1 both point at the one box of 3; 6 leads back to 5.
        QTest::newRow("whole dog tree") << qint64(1) << 5
                                        << QStringList({"1", "2", "3", "4 doctor", "5", "missing 99", "6"})
                                        << QStringList({"1 Ano 2", "1 Ne 3", "1 Nevím 3", "2 Ano 4", "2 Ne 5",
                                                        "2 Nevím 99", "5 Ano 6", "6 Ne 5 back"});
        // Depth 1: the root's own links; 2 has links left undrawn, 3 is an answer.
        QTest::newRow("depth 1") << qint64(1) << 1 << QStringList({"1", "2 cut", "3"})
                                 << QStringList({"1 Ano 2", "1 Ne 3", "1 Nevím 3"});
        QTest::newRow("depth 2") << qint64(1) << 2 << QStringList({"1", "2", "3", "4 doctor", "5 cut", "missing 99"})
                                 << QStringList({"1 Ano 2", "1 Ne 3", "1 Nevím 3", "2 Ano 4", "2 Ne 5", "2 Nevím 99"});
        // Entered inside the loop, the back edge is the one that returns to the top.
        QTest::newRow("from the loop") << qint64(6) << 5 << QStringList({"6", "5"})
                                       << QStringList({"6 Ne 5", "5 Ano 6 back"});
        QTest::newRow("self-link") << qint64(9) << 5 << QStringList({"9"}) << QStringList({"9 Nevím 9 back"});
        QTest::newRow("an answer") << qint64(8) << 5 << QStringList({"8"}) << QStringList();
        QTest::newRow("missing top") << qint64(99) << 5 << QStringList({"missing 99"}) << QStringList();
        QTest::newRow("depth 0 is the entry alone") << qint64(7) << 0 << QStringList({"7 cut"}) << QStringList();
    }
    void graph()
    {
        QFETCH(qint64, root);
        QFETCH(int, depth);
        QFETCH(QStringList, nodes);
        QFETCH(QStringList, edges);
        const tree::Diagram d = read(root, depth);
        QCOMPARE(describeNodes(d), nodes);
        QCOMPARE(describeEdges(d), edges);
        QVERIFY(!d.truncated);
        QCOMPARE(d.nodes[0].id, root);
    }

    // A diagram larger than allowed stops adding boxes and says so.
    void sizeLimit()
    {
        const tree::Diagram d = read(1, 5, 3);
        QVERIFY(d.truncated);
        QCOMPARE(describeNodes(d), QStringList({"1", "2 cut", "3"}));
        QCOMPARE(describeEdges(d), QStringList({"1 Ano 2", "1 Ne 3", "1 Nevím 3"}));
    }

    // Graphviz places every box and arrow, and draws what the diagram holds in each format.
    void layoutAndRender()
    {
        const tree::DiagramLayout layout(read(1, 5));
        const tree::Diagram& d = layout.diagram();
        QVERIFY(layout.bounds().width() > 0 && layout.bounds().height() > 0);
        for (const QRectF& box : layout.nodeBoxes()) {
            QVERIFY(!box.isEmpty());
            QVERIFY(layout.bounds().contains(box));
        }
        // The top is drawn above its children; the back edge does not push 5 below 6.
        QVERIFY(layout.nodeBoxes()[0].bottom() < layout.nodeBoxes()[1].top());
        for (const tree::LaidOutEdge& e : layout.edges()) {
            QVERIFY(e.curve.size() >= 4 && (e.curve.size() - 1) % 3 == 0);
            QVERIFY(e.arrowTip.has_value());
            QVERIFY(e.label.has_value());
        }

        const SvgContents svg = parseSvg(layout.render("svg"));
        for (const char* text :
             {"1", "Kašle pes?", "Dýchá pes těžce?", "volat lékaře!", "99", "chybí", "Ano", "Ne", "Nevím"})
            QVERIFY2(svg.texts.contains(QString::fromUtf8(text)), qPrintable(svg.texts.join(QLatin1Char('|'))));
        // The missing box (n5) and the arrow to it (e5) in red; the back edge (e7) dashed.
        QCOMPARE(d.nodes[5].kind, tree::DiagramNode::Kind::Missing);
        QCOMPARE(svg.red, QStringList({"n5", "e5"}));
        QVERIFY(d.edges[7].back);
        QCOMPARE(svg.dashed, QStringList({"e7"}));

        QVERIFY(layout.render("png").startsWith("\x89PNG\r\n"));
        QVERIFY(layout.render("pdf").startsWith("%PDF-"));
        QVERIFY_THROWS_EXCEPTION(db::Error, layout.render("exe"));
    }

    // Quotes and backslashes in a text cannot break out of the DOT label.
    void textIsQuoted()
    {
        m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Zlý \\\\\" ]; n0 -> n0 [label=\"x' WHERE id = 8"));
        const tree::DiagramLayout layout(read(7, 5));
        m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Podejte vodu.' WHERE id = 8"));
        QCOMPARE(layout.diagram().edges.size(), std::size_t(1));
        const SvgContents svg = parseSvg(layout.render("svg"));
        QVERIFY2(svg.texts.contains(QStringLiteral("Zlý \\\" ]; n0 -> n0 [label=\"x")),
                 qPrintable(svg.texts.join(QLatin1Char('|'))));
    }

    // What looks like an entity stays as stored: "Klid &amp; voda" is not decoded to "Klid & voda".
    void entitiesStayAsStored()
    {
        m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Klid &amp; voda & &#269;aj' WHERE id = 8"));
        const tree::DiagramLayout layout(read(7, 5));
        m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Podejte vodu.' WHERE id = 8"));
        const SvgContents svg = parseSvg(layout.render("svg"));
        QVERIFY2(svg.texts.contains(QStringLiteral("Klid &amp; voda & &#269;aj")),
                 qPrintable(svg.texts.join(QLatin1Char('|'))));
    }

    void save_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("svg") << "d.svg" << QByteArray("svg") << QByteArray("<?xml");
        QTest::newRow("png, upper case") << "D.PNG" << QByteArray("png") << QByteArray("\x89PNG");
        QTest::newRow("pdf") << "d.pdf" << QByteArray("pdf") << QByteArray("%PDF-");
        QTest::newRow("unknown") << "d.txt" << QByteArray() << QByteArray();
    }
    void save()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, start);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QCOMPARE(tree::DiagramLayout::formatOf(path), format);
        const tree::DiagramLayout layout(read(1, 2));
        if (format.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(db::Error, layout.save(path, format));
            QVERIFY(!QFile::exists(path));
            return;
        }
        layout.save(path, format);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith(start));
    }

    void saveRefused()
    {
        QTemporaryDir dir;
        const tree::DiagramLayout layout(read(1, 2));
        WriteProtectedFolder protect(dir.path());
        QVERIFY(protect.holds());
        QVERIFY_THROWS_EXCEPTION(db::Error, layout.save(dir.filePath(QStringLiteral("d.svg")), "svg"));
    }

    // A wide level asks for more ids than one statement takes: every entry that exists comes back
    // once, from either side of each statement's edge, and the ids that name nothing do not.
    void readsManyEntries()
    {
        m_db->exec(QStringLiteral("INSERT INTO hlavni (id, ZVIRE, OTAZKA, ANO, NE, NEVIM, VOLATLEKARE) "
                                  "SELECT 1000 + seq, 'pes', CONCAT('Štěká pes\u00a0č. ', seq, ' 🐕?'), "
                                  "1000 + 2 * seq, NULL, NULL, 'N' FROM seq_1_to_2600"));
        std::vector<qint64> ids;
        for (qint64 id = 3700; id > 1000; --id) // the last hundred name nothing
            ids.push_back(id);
        const auto found = tree::EntryReader(*m_connection).read(ids);
        m_db->exec(QStringLiteral("DELETE FROM hlavni WHERE id > 1000"));
        QCOMPARE(found.size(), std::size_t(2600));
        QCOMPARE(found.begin()->first, qint64(1001));
        QCOMPARE(found.rbegin()->first, qint64(3600));
        for (const qint64 id : {1001, 1700, 1701, 2700, 2701, 3600}) {
            const tree::Entry& e = found.at(id);
            QCOMPARE(e.text, QStringLiteral("Štěká pes\u00a0č. %1 🐕?").arg(id - 1000));
            QCOMPARE(e.link(tree::Link::Ano), 1000 + 2 * (id - 1000));
        }
    }

    // Asked to, the layout writes the very graph it lays out as DOT, for the benchmark to give
    // Graphviz's own "dot" the same work.
    void writesItsGraphWhenAsked()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("laid-out.dot"));
        qputenv("PAWDESK_DIAGRAM_DOT", QFile::encodeName(path));
        tree::Diagram diagram = read(1, 5);
        diagram.nodes[0].width = 90;
        diagram.nodes[0].height = 40;
        const tree::DiagramLayout layout(diagram);
        qunsetenv("PAWDESK_DIAGRAM_DOT");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), diagram.toDot());
        QVERIFY(diagram.toDot().contains("fixedsize=true, width=1.2500, height=0.5556"));
    }
};

QTEST_GUILESS_MAIN(TestDiagram)
#include "tst_diagram.moc"
