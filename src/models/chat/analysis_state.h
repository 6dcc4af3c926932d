#pragma once

// Where one chart analysis request stands; only the analysis handler moves it on.
enum class AnalysisState { idle, submitting, polling, completed, failed };
