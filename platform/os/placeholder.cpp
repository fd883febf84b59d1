// single instance and processes (being written)
