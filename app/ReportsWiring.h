#pragma once
// The statistics windows of the reports page (and the members page's consumption
// statistics), registered with the main window's action registry.

void InstallReports();
