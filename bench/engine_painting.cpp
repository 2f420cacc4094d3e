// Preloaded into a window to leave the choice of painting on the GPU or the CPU to the engine: the
// application's own request to paint on the CPU does nothing, so the benchmarks can weigh both ways
// against the same build. It names the engine's types by their shape only, so that it loads into
// every program of the window's environment (the driver and the display server among them) alone.
extern "C" void webkit_settings_set_hardware_acceleration_policy(void* /*settings*/, int /*policy*/) {}
