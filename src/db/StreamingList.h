#pragma once

namespace db {

// A list whose result is still being read on demand. The server answers one statement at a time,
// so the connection has the list read to its end before it runs another statement, and drops the
// rest before it closes.
class StreamingList
{
public:
    virtual void finishReading() = 0;
    virtual void dropUnread() = 0;

protected:
    ~StreamingList() = default;
};

} // namespace db
