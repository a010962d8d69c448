// The columns of the download list, shared by product rows and file rows.
#pragma once

class QProgressBar;

enum Column {
    SelectColumn = 0,
    SizeColumn = 1,
    StateColumn = 2,
    ProgressColumn = 3,
    SpeedColumn = 4,
    TimeColumn = 5,
    ActionColumn = 6,
};

// The progress bar of a row, hidden until the row's first start puts it into
// the list; counts blocks up to maximum.
QProgressBar *makeRowProgressBar(int maximum);
