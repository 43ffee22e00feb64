#pragma once

#include <QString>

// The small decision tree that the tree windows' tests read. Rows of (id, animal, text, yes, no, don't
// know, doctor): a dog's tree with a broken don't-know link (2 -> 99), a two-entry loop (5 <-> 6) and
// a doctor entry (4), and a cat's tree.
inline constexpr char sampleTreeRows[] = "(1,'pes','Kašle pes?\\nDruhý řádek.',2,3,3,'N'),"
                                         "(2,'pes','Dýchá pes těžce?',4,5,99,'N'),"
                                         "(3,'pes','Sledujte stav.',NULL,NULL,NULL,'N'),"
                                         "(4,'pes','Jděte ihned k veterináři.',NULL,NULL,NULL,'A'),"
                                         "(5,'pes','Je pes unavený?',6,NULL,0,'N'),"
                                         "(6,'pes','Spí pes víc než obvykle?',NULL,5,NULL,'N'),"
                                         "(7,'kočka','Zvrací kočka?',8,NULL,NULL,'N'),"
                                         "(8,'kočka','Podejte vodu.',NULL,NULL,NULL,'n')";

// The statement that inserts such rows, given as SQL value lists.
inline QString sampleTreeInsert(const QString& rows)
{
    return QStringLiteral("INSERT INTO hlavni (id, ZVIRE, OTAZKA, ANO, NE, NEVIM, VOLATLEKARE) VALUES ") + rows;
}
