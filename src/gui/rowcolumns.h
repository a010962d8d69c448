// The columns of the download list, shared by product rows and file rows.
#pragma once

enum Column {
    SelectColumn = 0,
    SizeColumn = 1,
    StateColumn = 2,
    ProgressColumn = 3,
    SpeedColumn = 4,
    TimeColumn = 5,
    ActionColumn = 6,
    ColumnCount = 7,
};
