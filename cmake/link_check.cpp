// The entry of a layer's link check (cmake/Layers.cmake): the layer is linked whole, so
// a call from it to a layer above is an undefined reference and the build stops there.
int main() { return 0; }
