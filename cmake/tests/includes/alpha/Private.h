/*
 * Declares one function that takes no arguments and returns int.
 */
#pragma once
int AlphaSecret();
