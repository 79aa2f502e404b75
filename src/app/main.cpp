// Entry point of the brindle executable.
int main() { return 0; }
