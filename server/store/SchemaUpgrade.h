#pragma once
// Bringing a database file of an earlier release up to the tables of server/store/Schema.cpp.
// Used by the typed method Update_Data and by the server's start-up.

class Store;

namespace Schema {

// Throws StoreError when the file was written by a later release of the server.
void refuseNewerVersion(int found);

// Missing tables are created, missing columns added with their defaults (a table whose
// missing column cannot be added in place, such as a key, is rebuilt with its rows and with
// any columns the definitions do not name), missing or changed indexes and triggers made
// again, and the version row set. Rows are kept and nothing the definitions do not name is
// dropped. Runs inside the caller's transaction; returns the number of changes (0 for a file
// that is up to date, which is then left exactly as it was).
int upgrade(Store &store);

} // namespace Schema
