// A program of the runner's own check that ends well without writing any results.
int main() { return 0; }
