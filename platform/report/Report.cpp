// The report layer: templates of our own format, rendered onto QPainter.
