// Gives every library at least one object file, so a module may start out header-only.
