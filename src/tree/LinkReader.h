#pragma once

#include "tree/LinkReport.h"

#include <QtGlobal>

#include <functional>
#include <optional>

namespace db {
class Connection;
}

namespace tree {

// Reads `id, ANO, NE, NEVIM` of every entry of hlavni once, as one stream, and checks the links.
class LinkReader final
{
    Q_DISABLE_COPY_MOVE(LinkReader)

public:
    // Told how far the reading has come, as a share from 0 to 1, every few thousand rows; returning
    // false stops the reading.
    using Progress = std::function<bool(double share)>;

    explicit LinkReader(db::Connection& connection) : m_connection(connection) {}

    void setProgress(Progress progress) { m_progress = std::move(progress); }

    // The report, or nothing when the progress callback stopped the reading. Raises the database error.
    std::optional<LinkReport> check();

private:
    db::Connection& m_connection;
    Progress m_progress;
};

} // namespace tree
