#pragma once
// The kind of a top-up (Money_State) as its caption in the grids over M_Money rows.

class HouseGrid;

// Puts the captions on the grid's Money_State field; called after each load, since the
// field's place is the query's.
void ShowTopUpKinds(HouseGrid *grid);
