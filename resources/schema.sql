-- The knowledge base's one table. The program takes its names from src/schema/Schema.h; the test
-- tst_schema holds the table made from this file to the same columns.
CREATE TABLE IF NOT EXISTS hlavni (
    id INT AUTO_INCREMENT PRIMARY KEY,
    ZVIRE VARCHAR(50),
    OTAZKA TEXT,
    ANO INT,
    NE INT,
    NEVIM INT,
    VOLATLEKARE CHAR(1)
);
