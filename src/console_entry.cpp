/*
 * Hands console mode to listen_once and returns its result unchanged.
 */
#include "entry.h"
#include "listening/listen_once.h"

int run_console_mode() { return sonarel::listening::listen_once(); }
