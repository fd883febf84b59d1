// till devices (being written)
