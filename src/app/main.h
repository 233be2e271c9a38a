#pragma once

#include <qcoro/qcorotask.h>

namespace vorelune {

class ViewController;

// The app's entry point, which the host hands to its view controller: runs
// the start-up sequence and shows the root view. A failure before the root
// view is shown ends the program with status 1.
void startApp(ViewController& controller);

// The start-up sequence itself; completes once the root view is in the window.
QCoro::Task<> appMain(ViewController& controller);

}  // namespace vorelune
