#pragma once

#include "db/RowSource.h"

#include <QByteArray>

#include <memory>

namespace db {

class Connection;

// A statement's rows read as one stream, on demand. While rows remain, the connection is busy with it.
class StreamSource final : public RowSource
{
    Q_DISABLE_COPY_MOVE(StreamSource)

public:
    // Runs the statement.
    StreamSource(Connection& connection, const QByteArray& sql);
    ~StreamSource() override;

    const std::vector<FieldDef>& fields() const override { return m_fields; }
    bool more() const override { return static_cast<bool>(m_result); }
    void read(int rows, const Take& take) override;
    void readAll(const Take& take) override;
    bool holdsConnection() const override { return more(); }
    void drop() override;

private:
    std::unique_ptr<ResultStream> m_result;
    std::vector<FieldDef> m_fields;
};

} // namespace db
